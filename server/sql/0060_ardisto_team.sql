-- Invitations, staff access, the owner's courier profile and the password-creation guard.

create function ardisto.require_assign(p_workspace uuid, p_store uuid) returns ardisto.caps
language plpgsql stable
set search_path = ardisto, pg_temp
as $$
declare
  v_caps ardisto.caps := ardisto.require_scope(p_workspace, p_store);
begin
  if not v_caps.can_assign then
    perform ardisto.forbidden('not_allowed');
  end if;
  return v_caps;
end;
$$;

create function ardisto.invitation_link(p_token text) returns text
language sql stable
set search_path = ardisto, pg_temp
as $$ select 'https://' || ardisto.setting('public_web_host') || '/join#invite=' || p_token $$;

create function ardisto.new_invitation_token() returns text
language sql volatile
as $$ select encode(extensions.gen_random_bytes(32), 'hex') $$;

create function ardisto.token_hash(p_token text) returns bytea
language sql immutable
as $$ select extensions.digest(p_token, 'sha256') $$;

-- Status shown in lists: an active invitation past its expiry reads "expired".
create function ardisto.invitation_status(p_inv ardisto.invitations) returns text
language sql stable
set search_path = ardisto, pg_temp
as $$
  select case when p_inv.status = 'active' and p_inv.expires_at <= ardisto.trevando_now() then 'expired'
              else p_inv.status end
$$;

create function ardisto.create_invitation(p_workspace uuid, p_store uuid, p_email text, p_role text,
                                          p_receive_cash boolean, p_creator uuid, p_at timestamptz,
                                          out o_id uuid, out o_token text)
language plpgsql
set search_path = ardisto, pg_temp
as $$
declare
  v_email text := lower(btrim(coalesce(p_email, '')));
begin
  if not ardisto.valid_email(v_email) then
    perform ardisto.bad_param('invalid_email');
  end if;
  o_token := ardisto.new_invitation_token();
  insert into ardisto.invitations(workspace_id, store_id, role_key, receive_cash, email, token_sha256,
                                  expires_at, created_by, created_at)
  values (p_workspace, p_store, p_role, coalesce(p_receive_cash, false), v_email, ardisto.token_hash(o_token),
          p_at + interval '7 days', p_creator, p_at)
  returning id into o_id;
end;
$$;

create function ardisto.invitation_mail(p_invitation uuid, p_token text) returns bigint
language sql
set search_path = ardisto, pg_temp
as $$
  select ardisto.send_mail(
    i.email, 'invitation',
    'Invitation à rejoindre ' || s.name || ' sur Trevando',
    'Vous êtes invité à rejoindre la boutique ' || s.name || ' (' || w.name || ') en tant que '
      || case i.role_key when 'courier' then 'livreur' when 'manager' then 'manager' else 'superviseur' end
      || E'.\nOuvrez ce lien, ou collez-le dans Trevando (« Rejoindre avec une invitation ») : '
      || ardisto.invitation_link(p_token)
      || E'\nCode d’invitation : ' || p_token,
    ardisto.invitation_link(p_token), p_token)
  from ardisto.invitations i
  join ardisto.stores s on s.id = i.store_id
  join ardisto.workspaces w on w.id = i.workspace_id
  where i.id = p_invitation
$$;

create function ardisto.trevando_invite_create_v2(w uuid, s uuid, email text) returns jsonb
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
declare
  v_invite record;
begin
  perform ardisto.require_assign(w, s);
  select * into v_invite from ardisto.create_invitation(w, s, email, 'courier', false, auth.uid(),
                                                        ardisto.trevando_now());
  perform ardisto.signal(w, s, null, 'team');
  return jsonb_build_object('link', ardisto.invitation_link(v_invite.o_token), 'invite_id', v_invite.o_id,
                            'source', 'trevando_courier');
end;
$$;

create function ardisto.trevando_staff_invite_create_v1(w uuid, s uuid, email text, role_key text,
                                                        receive_cash boolean)
returns jsonb
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
declare
  v_invite record;
begin
  perform ardisto.require_assign(w, s);
  if role_key is null or role_key not in ('manager', 'supervisor') then
    perform ardisto.bad_param('invalid_role');
  end if;
  if coalesce(receive_cash, false) and role_key <> 'manager' then
    perform ardisto.bad_param('receive_cash_requires_manager');
  end if;
  select * into v_invite from ardisto.create_invitation(w, s, email, role_key, receive_cash, auth.uid(),
                                                        ardisto.trevando_now());
  perform ardisto.signal(w, s, null, 'team');
  return jsonb_build_object('link', ardisto.invitation_link(v_invite.o_token), 'invite_id', v_invite.o_id,
                            'source', 'pendrix_shared');
end;
$$;

create function ardisto.trevando_staff_invite_list_v1(w uuid, s uuid) returns jsonb
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
begin
  perform ardisto.require_assign(w, s);
  return (select coalesce(jsonb_agg(jsonb_build_object('id', i.id, 'email', i.email, 'role_key', i.role_key,
                                                       'status', ardisto.invitation_status(i))
                                    order by i.created_at desc, i.id desc), '[]'::jsonb)
          from ardisto.invitations i
          where i.store_id = s and i.workspace_id = w and i.role_key in ('manager', 'supervisor'));
end;
$$;

create function ardisto.trevando_staff_invite_revoke_v1(w uuid, s uuid, i uuid) returns jsonb
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
declare
  v_inv ardisto.invitations;
begin
  perform ardisto.require_assign(w, s);
  select * into v_inv from ardisto.invitations inv
   where inv.id = i and inv.store_id = s and inv.workspace_id = w for update;
  if v_inv.id is null then
    perform ardisto.forbidden('invitation_not_found');
  end if;
  if ardisto.invitation_status(v_inv) <> 'active' then
    perform ardisto.refused('invitation_not_active');
  end if;
  update ardisto.invitations set status = 'revoked' where id = v_inv.id;
  perform ardisto.signal(w, s, null, 'team');
  return jsonb_build_object('id', v_inv.id, 'status', 'revoked');
end;
$$;

-- The invitation a token designates, for the signed-in user whose confirmed address it was sent
-- to; 42501 otherwise (a malformed, unknown or foreign token looks the same).
create function ardisto.invitation_for_caller(p_token text, p_lock boolean) returns ardisto.invitations
language plpgsql
set search_path = ardisto, pg_temp
as $$
declare
  v_user uuid := ardisto.require_user();
  v_email text;
  v_inv ardisto.invitations;
begin
  if p_token is null or p_token !~ '^[a-f0-9]{64}$' then
    perform ardisto.forbidden('invitation_not_found');
  end if;
  select email into v_email from auth.users where id = v_user and email_confirmed_at is not null;
  if p_lock then
    select * into v_inv from ardisto.invitations where token_sha256 = ardisto.token_hash(p_token) for update;
  else
    select * into v_inv from ardisto.invitations where token_sha256 = ardisto.token_hash(p_token);
  end if;
  if v_inv.id is null or v_email is null or v_inv.email <> v_email then
    perform ardisto.forbidden('invitation_not_found');
  end if;
  if v_inv.status = 'accepted' and v_inv.accepted_by = v_user then
    return v_inv;
  end if;
  if ardisto.invitation_status(v_inv) <> 'active' then
    perform ardisto.refused('invitation_not_active');
  end if;
  return v_inv;
end;
$$;

create function ardisto.trevando_invite_read_v1(token text) returns jsonb
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
declare
  v_inv ardisto.invitations := ardisto.invitation_for_caller(token, false);
begin
  return (select jsonb_build_object('workspace_name', w.name, 'store_name', s.name,
                                    'status', case when v_inv.status = 'accepted' then 'accepted' else 'active' end,
                                    'role_key', v_inv.role_key)
          from ardisto.stores s join ardisto.workspaces w on w.id = s.workspace_id
          where s.id = v_inv.store_id);
end;
$$;

create function ardisto.trevando_invite_accept_v1(token text, first_name text, last_name text) returns jsonb
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
begin
  return ardisto.accept_invitation(token, first_name, last_name);
end;
$$;

create function ardisto.accept_invitation(p_token text, p_first text, p_last text) returns jsonb
language plpgsql
set search_path = ardisto, pg_temp
as $$
declare
  v_inv ardisto.invitations := ardisto.invitation_for_caller(p_token, true);
  v_user uuid := auth.uid();
  v_first text := btrim(coalesce(p_first, ''));
  v_last text := btrim(coalesce(p_last, ''));
  v_team text;
  v_membership uuid;
begin
  if length(v_first) not between 1 and 120 or length(v_last) not between 1 and 120 then
    perform ardisto.bad_param('invalid_name');
  end if;
  if v_inv.status = 'accepted' then
    return jsonb_build_object('accepted', true, 'workspace_id', v_inv.workspace_id, 'store_id', v_inv.store_id);
  end if;
  v_team := case v_inv.role_key when 'courier' then 'couriers' when 'manager' then 'managers'
                                else 'supervisors' end;
  -- No automatic conversion: owners and members of another team are placed by the owner.
  if exists (select 1 from ardisto.workspaces where id = v_inv.workspace_id and owner_user_id = v_user)
     or exists (select 1 from ardisto.team_members
                where workspace_id = v_inv.workspace_id and user_id = v_user and active and team_key <> v_team) then
    perform ardisto.refused('membership_conflict');
  end if;

  if v_team = 'couriers' then
    -- A waiting identity with this address first, then the caller's own membership.
    update ardisto.team_members set user_id = v_user
     where membership_id = (select membership_id from ardisto.team_members
                             where workspace_id = v_inv.workspace_id and team_key = 'couriers'
                               and user_id is null and email = v_inv.email
                             order by active desc, created_at limit 1)
    returning membership_id into v_membership;
  end if;
  if v_membership is null then
    select membership_id into v_membership from ardisto.team_members
     where workspace_id = v_inv.workspace_id and team_key = v_team and user_id = v_user
     order by active desc, created_at limit 1;
  end if;
  if v_membership is null then
    insert into ardisto.team_members(workspace_id, team_key, user_id, email, label)
    values (v_inv.workspace_id, v_team, v_user, v_inv.email, v_first || ' ' || v_last)
    returning membership_id into v_membership;
  else
    update ardisto.team_members set active = true where membership_id = v_membership;
  end if;

  if v_team = 'couriers' then
    insert into ardisto.team_member_stores(membership_id, store_id) values (v_membership, v_inv.store_id)
      on conflict do nothing;
  else
    insert into ardisto.staff_access(store_id, membership_id, role_key, receive_cash, active, revision,
                                     updated_at, updated_by)
    values (v_inv.store_id, v_membership, v_inv.role_key, v_inv.receive_cash, true, 1, now(), v_user)
    on conflict (store_id, membership_id) do update
      set role_key = excluded.role_key, receive_cash = excluded.receive_cash, active = true,
          revision = ardisto.staff_access.revision + 1, updated_at = now(), updated_by = v_user;
  end if;

  update auth.users
     set raw_user_meta_data = raw_user_meta_data
           || case when coalesce(btrim(raw_user_meta_data ->> 'first_name'), '') = ''
                   then jsonb_build_object('first_name', v_first) else '{}' end
           || case when coalesce(btrim(raw_user_meta_data ->> 'last_name'), '') = ''
                   then jsonb_build_object('last_name', v_last) else '{}' end,
         updated_at = now()
   where id = v_user;
  update ardisto.invitations set status = 'accepted', accepted_by = v_user, accepted_at = ardisto.trevando_now()
   where id = v_inv.id;
  perform ardisto.signal(v_inv.workspace_id, v_inv.store_id, null, 'team');
  return jsonb_build_object('accepted', true, 'workspace_id', v_inv.workspace_id, 'store_id', v_inv.store_id);
end;
$$;

-- E-mail sending of an invitation (the gateway's limited-invitation function). Answers the HTTP
-- status and body: 404 unknown invitation, 403 caller without the assign right, otherwise 200.
-- A repeated send_id returns the first answer and sends nothing.
create function ardisto.invitation_send(p_user uuid, p_workspace uuid, p_invitation uuid, p_send_id uuid,
                                        out o_status integer, out o_answer jsonb)
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
declare
  v_inv ardisto.invitations;
  v_token text;
begin
  perform pg_advisory_xact_lock(hashtext('invitation_send:' || p_send_id));
  select answer into o_answer from ardisto.invitation_sends where send_id = p_send_id;
  if o_answer is not null then
    o_status := 200;
    return;
  end if;
  select * into v_inv from ardisto.invitations
   where id = p_invitation and workspace_id = p_workspace for update;
  if v_inv.id is null then
    o_status := 404;
    o_answer := jsonb_build_object('code', 'not_found', 'message', 'Invitation not found');
    return;
  end if;
  if not (ardisto.trevando_caps(p_user, v_inv.store_id)).can_assign then
    o_status := 403;
    o_answer := jsonb_build_object('code', 'forbidden', 'message', 'Not allowed');
    return;
  end if;
  o_status := 200;
  if ardisto.invitation_status(v_inv) <> 'active' then
    o_answer := jsonb_build_object('accepted', false, 'reason', 'invitation_not_active');
  elsif (select count(*) from ardisto.invitation_sends
          where invitation_id = v_inv.id and (answer ->> 'accepted')::boolean
            and created_at > now() - interval '24 hours') >= 3 then
    o_answer := jsonb_build_object('accepted', false, 'reason', 'rate_limited');
  else
    -- A new link replaces the one shown at creation.
    v_token := ardisto.new_invitation_token();
    update ardisto.invitations set token_sha256 = ardisto.token_hash(v_token) where id = v_inv.id;
    perform ardisto.invitation_mail(v_inv.id, v_token);
    o_answer := jsonb_build_object('accepted', true, 'send_id', p_send_id);
  end if;
  insert into ardisto.invitation_sends(send_id, invitation_id, sent_by, answer)
  values (p_send_id, v_inv.id, p_user, o_answer);
end;
$$;
grant execute on function ardisto.invitation_send(uuid, uuid, uuid, uuid) to service_role;

create function ardisto.trevando_staff_list_v1(w uuid, s uuid) returns jsonb
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
begin
  perform ardisto.require_assign(w, s);
  return jsonb_build_object('members', (
    select coalesce(jsonb_agg(jsonb_build_object(
             'membership_id', tm.membership_id,
             'label', tm.label,
             'active', coalesce(sa.active, false),
             'eligible', tm.active and tm.team_key in ('managers', 'supervisors'),
             'role_key', sa.role_key,
             'team_role_key', case tm.team_key when 'managers' then 'manager'
                                               when 'supervisors' then 'supervisor' end,
             'can_receive_cash', coalesce(sa.receive_cash, false),
             'revision', coalesce(sa.revision, 0))
           order by tm.label, tm.membership_id), '[]'::jsonb)
    from ardisto.team_members tm
    left join ardisto.staff_access sa on sa.membership_id = tm.membership_id and sa.store_id = s
    where tm.workspace_id = w
      and ((tm.active and tm.team_key in ('managers', 'supervisors')) or sa.membership_id is not null)));
end;
$$;

create function ardisto.trevando_staff_save_v1(w uuid, s uuid, m uuid, role text, receive_cash boolean,
                                               enabled boolean, expected_revision bigint)
returns jsonb
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
begin
  return ardisto.staff_save(w, s, m, role, receive_cash, enabled, expected_revision);
end;
$$;

create function ardisto.staff_save(p_workspace uuid, p_store uuid, p_member uuid, p_role text,
                                   p_receive_cash boolean, p_enabled boolean, p_expected bigint)
returns jsonb
language plpgsql
set search_path = ardisto, pg_temp
as $$
declare
  v_member ardisto.team_members;
  v_access ardisto.staff_access;
  v_revision bigint;
begin
  perform ardisto.require_assign(p_workspace, p_store);
  select * into v_member from ardisto.team_members
   where membership_id = p_member and workspace_id = p_workspace for update;
  if v_member.membership_id is null then
    raise exception using errcode = '23503', message = 'unknown_member';
  end if;
  select * into v_access from ardisto.staff_access
   where store_id = p_store and membership_id = p_member for update;
  if p_expected is distinct from coalesce(v_access.revision, 0) then
    raise exception using errcode = '40001', message = 'stale_revision';
  end if;
  if p_role is null or p_role not in ('manager', 'supervisor') or p_enabled is null then
    perform ardisto.bad_param('invalid_role');
  end if;
  if coalesce(p_receive_cash, false) and p_role <> 'manager' then
    perform ardisto.bad_param('receive_cash_requires_manager');
  end if;
  if p_enabled and not (v_member.active and v_member.team_key = p_role || 's') then
    perform ardisto.refused('not_eligible');
  end if;
  insert into ardisto.staff_access(store_id, membership_id, role_key, receive_cash, active, revision,
                                   updated_at, updated_by)
  values (p_store, p_member, p_role, coalesce(p_receive_cash, false), p_enabled, 1, now(), auth.uid())
  on conflict (store_id, membership_id) do update
    set role_key = excluded.role_key, receive_cash = excluded.receive_cash, active = excluded.active,
        revision = ardisto.staff_access.revision + 1, updated_at = now(), updated_by = excluded.updated_by
  returning revision into v_revision;
  perform ardisto.signal(p_workspace, p_store, null, 'team');
  return jsonb_build_object('membership_id', p_member, 'revision', v_revision, 'active', p_enabled);
end;
$$;

create function ardisto.trevando_owner_courier_v1(w uuid, s uuid) returns jsonb
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
begin
  return ardisto.owner_courier(w, s);
end;
$$;

create function ardisto.owner_courier(p_workspace uuid, p_store uuid) returns jsonb
language plpgsql
set search_path = ardisto, pg_temp
as $$
declare
  v_user uuid := ardisto.require_owner(p_workspace);
  v_membership uuid;
begin
  if not exists (select 1 from ardisto.stores where id = p_store and workspace_id = p_workspace) then
    perform ardisto.forbidden('store_not_found');
  end if;
  select membership_id into v_membership from ardisto.team_members
   where workspace_id = p_workspace and team_key = 'couriers' and user_id = v_user
   order by active desc, created_at limit 1 for update;
  if v_membership is null then
    insert into ardisto.team_members(workspace_id, team_key, user_id, email, label)
    select p_workspace, 'couriers', v_user, u.email, coalesce(ardisto.user_display_name(v_user), u.email)
    from auth.users u where u.id = v_user
    returning membership_id into v_membership;
  else
    update ardisto.team_members set active = true where membership_id = v_membership;
  end if;
  -- Other team memberships of the owner end; their history stays.
  update ardisto.team_members set active = false
   where workspace_id = p_workspace and user_id = v_user and membership_id <> v_membership and active;
  insert into ardisto.team_member_stores(membership_id, store_id) values (v_membership, p_store)
    on conflict do nothing;
  perform ardisto.signal(p_workspace, p_store, null, 'team');
  return jsonb_build_object('membership_id', v_membership, 'store_id', p_store);
end;
$$;

-- Tells a signed-out user which sign-in help applies. Never reveals whether a non-member has an
-- account; limited to 20 calls per minute and address (SQLSTATE PT429, HTTP 429).
create function public.member_password_creation_guard_v1(p_email text) returns jsonb
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
declare
  v_email text := lower(btrim(coalesce(p_email, '')));
  v_member boolean;
  v_user auth.users;
begin
  if not auth.rate_allow('guard:' || v_email, 20, interval '1 minute') then
    raise sqlstate 'PT429' using message = 'Too many requests';
  end if;
  v_member := ardisto.valid_email(v_email) and (
       exists (select 1 from ardisto.team_members where email = v_email and active)
    or exists (select 1 from ardisto.team_members tm join auth.users u on u.id = tm.user_id
               where u.email = v_email and tm.active)
    or exists (select 1 from ardisto.workspaces w join auth.users u on u.id = w.owner_user_id
               where u.email = v_email)
    or exists (select 1 from ardisto.invitations i
               where i.email = v_email and ardisto.invitation_status(i) = 'active'));
  if not v_member then
    return jsonb_build_object('is_member', false, 'password_status', 'member_not_found',
                              'allow_create_password', false, 'has_existing_auth_user', false);
  end if;
  select * into v_user from auth.users where email = v_email;
  return jsonb_build_object(
    'is_member', true,
    'password_status', case when v_user.id is null then 'auth_user_missing'
                            when v_user.encrypted_password is null then 'password_not_set'
                            else 'password_exists' end,
    'allow_create_password', v_user.id is null,
    'has_existing_auth_user', v_user.id is not null);
end;
$$;

grant execute on function public.member_password_creation_guard_v1(text) to anon, authenticated;
grant execute on function
  ardisto.trevando_invite_create_v2(uuid, uuid, text),
  ardisto.trevando_staff_invite_create_v1(uuid, uuid, text, text, boolean),
  ardisto.trevando_staff_invite_list_v1(uuid, uuid),
  ardisto.trevando_staff_invite_revoke_v1(uuid, uuid, uuid),
  ardisto.trevando_invite_read_v1(text),
  ardisto.trevando_invite_accept_v1(text, text, text),
  ardisto.trevando_staff_list_v1(uuid, uuid),
  ardisto.trevando_staff_save_v1(uuid, uuid, uuid, text, boolean, boolean, bigint),
  ardisto.trevando_owner_courier_v1(uuid, uuid)
  to authenticated;
