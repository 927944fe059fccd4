-- People: the password-creation guard, courier identities waiting for their account,
-- invitations (creation, reading, acceptance, e-mail sending, revocation) and staff access.

create function t.account(p_email text, p_first text, p_last text, p_confirmed boolean default true) returns uuid
language sql security definer
as $$ select auth.create_user(p_email, 'secret-password', jsonb_build_object('first_name', p_first, 'last_name', p_last),
                              p_confirmed) $$;

create function t.token_of(p_link text) returns text
language sql immutable
as $$ select substring(p_link from '#invite=([a-f0-9]{64})$') $$;

create function t.last_mail(p_email text) returns ardisto.outbox
language sql security definer
as $$ select * from ardisto.outbox where to_email = p_email order by id desc limit 1 $$;

create function t.mails(p_email text) returns bigint
language sql security definer
as $$ select count(*) from ardisto.outbox where to_email = p_email $$;

create function t.send(p_user text, p_invite uuid, p_send uuid, out o_status integer, out o_answer jsonb)
language sql security definer
as $$ select * from ardisto.invitation_send(t.uid(p_user), t.w('Maison Ekwa'), p_invite, p_send) $$;

create function t.invitation(p_email text) returns uuid
language sql security definer
as $$ select id from ardisto.invitations where email = p_email order by created_at desc limit 1 $$;
grant execute on all functions in schema t to anon, authenticated;

-- The guard, signed out.
set role anon;
select t.login(null);
do $$
declare
  c record;
  g jsonb;
begin
  for c in select * from (values
    ('clarisse.owner@example.test', true, 'password_exists', false, true),
    ('  Clarisse.Owner@Example.TEST ', true, 'password_exists', false, true),
    ('jean.courier@example.test', true, 'password_exists', false, true),
    ('paul.pending@example.test', true, 'auth_user_missing', true, false),
    ('karim.invite@example.test', true, 'auth_user_missing', true, false),
    ('lina.invite@example.test', false, 'member_not_found', false, false),
    ('omar.invite@example.test', false, 'member_not_found', false, false),
    ('rose.former@example.test', false, 'member_not_found', false, false),
    ('nobody@example.test', false, 'member_not_found', false, false),
    ('not an address', false, 'member_not_found', false, false)) as x(email, member, status, allow, has) loop
    g := public.member_password_creation_guard_v1(c.email);
    perform t.eq(g, jsonb_build_object('is_member', c.member, 'password_status', c.status,
                                       'allow_create_password', c.allow, 'has_existing_auth_user', c.has),
                 'guard for ' || c.email);
  end loop;
  for i in 1 .. 20 loop
    perform public.member_password_creation_guard_v1('flood@example.test');
  end loop;
  perform t.fails($q$select public.member_password_creation_guard_v1('flood@example.test')$q$, 'PT429',
                  'guard limited per address');
end
$$;
reset role;

-- A member who signed in with a code has an account without password.
select t.account('paul.pending@example.test', 'Paul', 'Essomba');
update auth.users set encrypted_password = null where email = 'paul.pending@example.test';
set role anon;
do $$
begin
  perform t.eq(public.member_password_creation_guard_v1('paul.pending@example.test') ->> 'password_status',
               'password_not_set', 'guard for an account without password');
end
$$;
reset role;

-- S3: the waiting identity is linked to the new account on its first activation.
select t.account('unconfirmed@example.test', 'Un', 'Confirmed', false);
set role authenticated;
do $$
declare
  ctx jsonb;
begin
  perform t.login('unconfirmed@example.test');
  perform t.eq(ardisto.trevando_activate_my_courier_identity_v1(), '{"linked": false}'::jsonb,
               'unconfirmed address links nothing');
  perform t.login('paul.pending@example.test');
  perform t.eq(ardisto.trevando_context_v1(), '[]'::jsonb, 'S3 no scope before activation');
  perform t.eq(ardisto.trevando_activate_my_courier_identity_v1(), '{"linked": true}'::jsonb, 'S3 linked');
  ctx := ardisto.trevando_context_v1();
  perform t.eq(jsonb_array_length(ctx), 1, 'S3 one scope');
  perform t.eq(ctx -> 0 ->> 'store_name', 'Ekwa Akwa', 'S3 Shop A');
  perform t.eq(ctx -> 0 -> 'can_work_as_courier', 'true'::jsonb, 'S3 courier');
  perform t.eq(ctx -> 0 -> 'can_supervise', 'false'::jsonb, 'S3 nothing else');
  perform t.eq(ardisto.trevando_activate_my_courier_identity_v1(), '{"linked": false}'::jsonb,
               'S3 nothing left to link');
end
$$;
reset role;

-- S13: a supervisor invitation, mailed, read and accepted.
select t.account('zoe.invite@example.test', 'Zoé', 'Kouam');
set role authenticated;
do $$
declare
  w uuid := t.w('Maison Ekwa');
  s uuid := t.s('Ekwa Akwa');
  answer jsonb;
  token text;
  mailed text;
  sent record;
  send_id uuid := gen_random_uuid();
  ctx jsonb;
begin
  perform t.login('clarisse.owner@example.test');
  perform t.fails(format('select ardisto.trevando_staff_invite_create_v1(%L, %L, %L, %L, false)', w, s,
                         'zoe.invite@example', 'supervisor'), '22023', 'invalid address');
  perform t.fails(format('select ardisto.trevando_staff_invite_create_v1(%L, %L, %L, %L, false)', w, s,
                         'zoe.invite@example.test', 'owner'), '22023', 'unknown role');
  perform t.fails(format('select ardisto.trevando_staff_invite_create_v1(%L, %L, %L, %L, true)', w, s,
                         'zoe.invite@example.test', 'supervisor'), '22023', 'cash right for a supervisor');
  answer := ardisto.trevando_staff_invite_create_v1(w, s, ' Zoe.Invite@example.test ', 'supervisor', false);
  perform t.eq(answer ->> 'source', 'pendrix_shared', 'staff invitation source');
  perform t.ok(answer ->> 'link' ~ '^https://trevando\.zennara\.app/join#invite=[a-f0-9]{64}$', 'invitation link');
  token := t.token_of(answer ->> 'link');
  perform t.eq((select i ->> 'status' from jsonb_array_elements(ardisto.trevando_staff_invite_list_v1(w, s)) i
                where i ->> 'id' = answer ->> 'invite_id'), 'active', 'listed as active');
  perform t.eq(t.mails('zoe.invite@example.test'), 0::bigint, 'creation sends nothing');

  -- E-mail sending rotates the link; the same send id answers the same and sends nothing more.
  sent := t.send('clarisse.owner@example.test', (answer ->> 'invite_id')::uuid, send_id);
  perform t.eq(sent.o_status, 200, 'send accepted');
  perform t.eq(sent.o_answer, jsonb_build_object('accepted', true, 'send_id', send_id), 'send answer');
  sent := t.send('clarisse.owner@example.test', (answer ->> 'invite_id')::uuid, send_id);
  perform t.eq(sent.o_answer ->> 'accepted', 'true', 'same send id, same answer');
  perform t.eq(t.mails('zoe.invite@example.test'), 1::bigint, 'one mail');
  mailed := t.token_of((t.last_mail('zoe.invite@example.test')).link);
  perform t.ok(mailed is not null and mailed <> token, 'the mailed link replaces the shown one');

  perform t.login('zoe.invite@example.test');
  perform t.fails(format('select ardisto.trevando_invite_read_v1(%L)', token), '42501', 'replaced link unreadable');
  perform t.eq(ardisto.trevando_invite_read_v1(mailed),
               '{"workspace_name": "Maison Ekwa", "store_name": "Ekwa Akwa", "status": "active", "role_key": "supervisor"}'::jsonb,
               'invitation read');
  perform t.fails(format('select ardisto.trevando_invite_read_v1(%L)', upper(mailed)), '42501', 'upper-case token');
  perform t.fails(format('select ardisto.trevando_invite_accept_v1(%L, %L, %L)', mailed, ' ', 'Kouam'), '22023',
                  'blank first name');
  perform ardisto.trevando_invite_accept_v1(mailed, 'Zoé', 'Kouam');
  perform t.eq(ardisto.trevando_invite_read_v1(mailed) ->> 'status', 'accepted', 'read after acceptance');
  perform ardisto.trevando_invite_accept_v1(mailed, 'Zoé', 'Kouam');
  ctx := ardisto.trevando_context_v1();
  perform t.eq(jsonb_array_length(ctx), 1, 'Zoé has one scope');
  perform t.eq(ctx -> 0 -> 'can_supervise', 'true'::jsonb, 'Zoé supervises');
  perform t.eq(ctx -> 0 -> 'can_view_financial', 'true'::jsonb, 'Zoé sees the money');
  perform t.eq(ctx -> 0 -> 'can_manage', 'false'::jsonb, 'Zoé does not manage');

  perform t.login('jean.courier@example.test');
  perform t.fails(format('select ardisto.trevando_invite_read_v1(%L)', mailed), '42501', 'someone else''s invitation');
  sent := t.send('jean.courier@example.test', (answer ->> 'invite_id')::uuid, gen_random_uuid());
  perform t.eq(sent.o_status, 403, 'send without the assign right');
  sent := t.send('clarisse.owner@example.test', gen_random_uuid(), gen_random_uuid());
  perform t.eq(sent.o_status, 404, 'send of an unknown invitation');
  sent := t.send('clarisse.owner@example.test', t.invitation('lina.invite@example.test'), gen_random_uuid());
  perform t.eq(sent.o_answer, '{"accepted": false, "reason": "invitation_not_active"}'::jsonb, 'revoked not sent');
  for i in 1 .. 3 loop
    sent := t.send('clarisse.owner@example.test', t.invitation('karim.invite@example.test'), gen_random_uuid());
    perform t.eq(sent.o_answer ->> 'accepted', 'true', 'send ' || i);
  end loop;
  sent := t.send('clarisse.owner@example.test', t.invitation('karim.invite@example.test'), gen_random_uuid());
  perform t.eq(sent.o_answer, '{"accepted": false, "reason": "rate_limited"}'::jsonb, 'fourth send in a day');
end
$$;
reset role;

-- An invitation to another team is refused at acceptance; a revoked one cannot be read.
select t.account('karim.invite@example.test', 'Karim', 'Saidi');
set role authenticated;
do $$
declare
  w uuid := t.w('Maison Ekwa');
  s uuid := t.s('Ekwa Akwa');
  answer jsonb;
  karim text;
begin
  perform t.login('clarisse.owner@example.test');
  answer := ardisto.trevando_staff_invite_create_v1(w, s, 'jean.courier@example.test', 'manager', true);
  perform t.login('jean.courier@example.test');
  perform t.fails(format('select ardisto.trevando_invite_accept_v1(%L, %L, %L)', t.token_of(answer ->> 'link'),
                         'Jean', 'Mbarga'), 'P0001', 'courier invited as manager');

  perform t.login('clarisse.owner@example.test');
  answer := ardisto.trevando_invite_create_v2(w, s, 'karim.invite@example.test');
  perform t.eq(answer ->> 'source', 'trevando_courier', 'courier invitation source');
  karim := t.token_of(answer ->> 'link');
  perform t.fails(format('select ardisto.trevando_staff_invite_revoke_v1(%L, %L, %L)', w, s,
                         t.invitation('lina.invite@example.test')), 'P0001', 'revoking a revoked invitation');
  perform t.eq((select i ->> 'status' from jsonb_array_elements(ardisto.trevando_staff_invite_list_v1(w, s)) i
                where i ->> 'email' = 'omar.invite@example.test'), 'expired', 'expired invitation listed');
  perform ardisto.trevando_staff_invite_revoke_v1(w, s, (answer ->> 'invite_id')::uuid);
  perform t.login('karim.invite@example.test');
  perform t.fails(format('select ardisto.trevando_invite_read_v1(%L)', karim), 'P0001', 'revoked invitation');
  perform t.login('samuel.manager@example.test');
  perform t.fails(format('select ardisto.trevando_staff_invite_list_v1(%L, %L)', w, s), '42501',
                  'staff invitations are the owner''s');
end
$$;

-- Staff access: candidates, revisions, eligibility.
do $$
declare
  w uuid := t.w('Maison Ekwa');
  s uuid := t.s('Ekwa Akwa');
  members jsonb;
  marc jsonb;
  rose jsonb;
begin
  perform t.login('clarisse.owner@example.test');
  members := ardisto.trevando_staff_list_v1(w, s) -> 'members';
  select m into marc from jsonb_array_elements(members) m where m ->> 'label' = 'Marc Fotso';
  select m into rose from jsonb_array_elements(members) m where m ->> 'label' = 'Rose Ndi';
  perform t.eq(marc - 'membership_id', '{"label": "Marc Fotso", "active": false, "eligible": true, "role_key": null,
                 "team_role_key": "manager", "can_receive_cash": false, "revision": 0}'::jsonb, 'candidate Marc');
  perform t.eq(rose ->> 'eligible', 'false', 'Rose no longer eligible');
  perform t.eq(rose ->> 'active', 'true', 'Rose still has her access row');

  perform t.fails(format('select ardisto.trevando_staff_save_v1(%L, %L, %L, %L, false, true, 0)', w, s,
                         marc ->> 'membership_id', 'supervisor'), 'P0001', 'role other than the team''s');
  perform t.fails(format('select ardisto.trevando_staff_save_v1(%L, %L, %L, %L, true, true, 0)', w, s,
                         marc ->> 'membership_id', 'supervisor'), '22023', 'cash right for a supervisor');
  perform t.fails(format('select ardisto.trevando_staff_save_v1(%L, %L, %L, %L, false, true, 0)', w, s,
                         rose ->> 'membership_id', 'manager'), '40001', 'stale revision of Rose');
  perform t.fails(format('select ardisto.trevando_staff_save_v1(%L, %L, %L, %L, false, true, 1)', w, s,
                         rose ->> 'membership_id', 'manager'), 'P0001', 'enabling a member who is not eligible');
  perform ardisto.trevando_staff_save_v1(w, s, (rose ->> 'membership_id')::uuid, 'manager', false, false, 1);
  perform ardisto.trevando_staff_save_v1(w, s, (marc ->> 'membership_id')::uuid, 'manager', true, true, 0);
  perform t.fails(format('select ardisto.trevando_staff_save_v1(%L, %L, %L, %L, true, true, 0)', w, s,
                         marc ->> 'membership_id', 'manager'), '40001', 'S13 save from a stale screen');
  select m into marc from jsonb_array_elements(ardisto.trevando_staff_list_v1(w, s) -> 'members') m
   where m ->> 'label' = 'Marc Fotso';
  perform t.eq(marc ->> 'revision', '1', 'Marc revision');
  perform t.eq(marc ->> 'can_receive_cash', 'true', 'Marc receives cash');

  perform t.login('marc.candidate@example.test');
  perform t.eq(ardisto.trevando_context_v1() -> 0 -> 'can_confirm_money', 'true'::jsonb, 'Marc confirms money');
  perform t.eq(ardisto.trevando_context_v1() -> 0 -> 'can_manage', 'true'::jsonb, 'Marc manages');
  perform t.login('rose.former@example.test');
  perform t.eq(ardisto.trevando_context_v1(), '[]'::jsonb, 'Rose has no scope');
end
$$;
reset role;
