-- The stateful core of the auth endpoints, called as the gateway does (role service_role):
-- passwords, sign-up, one-time codes with their limits, sessions and refresh-token rotation.

create function t.code_for(p_email text) returns text
language sql security definer
as $$ select code from ardisto.outbox where to_email = p_email and code is not null order by id desc limit 1 $$;
-- A query run with the test owner's rights (the auth tables are private).
create function t.q(p_sql text) returns text
language plpgsql security definer
as $$
declare
  v text;
begin
  execute p_sql into v;
  return v;
end;
$$;
grant execute on all functions in schema t to service_role;

set role authenticated;
do $$
begin
  perform t.fails($q$select * from auth.password_sign_in('clarisse.owner@example.test', 'x')$q$, '42501',
                  'users cannot call the auth core');
  perform t.fails($q$select * from auth.users$q$, '42501', 'users cannot read accounts');
end
$$;
reset role;

set role service_role;
do $$
declare
  ada uuid;
  r record;
  status text;
begin
  ada := auth.create_user(' Ada@Example.test ', 'correct horse', '{"first_name": "Ada", "last_name": "Lovelace"}', true);
  select * into r from auth.password_sign_in('ada@example.test', 'correct horse');
  perform t.eq(r.user_id, ada, 'password sign-in');
  perform t.eq(r.email_confirmed, true, 'confirmed account');
  select * into r from auth.password_sign_in('ADA@example.test ', 'correct horse');
  perform t.eq(r.user_id, ada, 'address case and spaces ignored');
  select * into r from auth.password_sign_in('ada@example.test', 'Correct horse');
  perform t.ok(r.user_id is null, 'wrong password');
  select * into r from auth.password_sign_in('nobody@example.test', 'correct horse');
  perform t.ok(r.user_id is null, 'unknown address');
  perform t.ok(t.q(format('select encrypted_password from auth.users where id = %L', ada)) like '$2a$10$%',
               'bcrypt hash stored');

  perform t.eq(auth.set_password(ada, 'correct horse'), false, 'same password refused');
  perform t.eq(auth.set_password(ada, 'battery staple'), true, 'new password');
  select * into r from auth.password_sign_in('ada@example.test', 'battery staple');
  perform t.eq(r.user_id, ada, 'sign-in with the new password');

  select * into r from auth.sign_up('grace@example.test', 'first password', '{"first_name": "Grace"}', false);
  perform t.eq(r.status, 'created', 'sign-up creates the account');
  select * into r from auth.password_sign_in('grace@example.test', 'first password');
  perform t.eq(r.email_confirmed, false, 'signed up, not yet confirmed');
  select * into r from auth.sign_up('grace@example.test', 'second password', '{"last_name": "Hopper"}', false);
  perform t.eq(r.status, 'unconfirmed', 'sign-up again before confirmation');
  select * into r from auth.password_sign_in('grace@example.test', 'second password');
  perform t.ok(r.user_id is not null, 'the repeated sign-up replaced the password');
  perform t.eq(auth.user_json(r.user_id) -> 'user_metadata', '{"first_name": "Grace", "last_name": "Hopper"}'::jsonb,
               'names merged');
  select * into r from auth.sign_up('ada@example.test', 'anything at all', '{}', false);
  perform t.eq(r.status, 'exists', 'sign-up of a confirmed account changes nothing');
  select * into r from auth.password_sign_in('ada@example.test', 'battery staple');
  perform t.eq(r.user_id, ada, 'password kept');

  perform t.eq(auth.user_json(ada) ->> 'email', 'ada@example.test', 'user object e-mail');
  perform t.eq(auth.user_json(ada) ->> 'phone', '', 'user object phone');
  perform t.ok(auth.user_json(ada) ->> 'email_confirmed_at' ~ '^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z$',
               'confirmation time in ISO 8601');
  perform t.eq(auth.user_json(r.user_id) ? 'recovery_sent_at', false, 'absent times left out');
end
$$;

-- One-time codes: per-address limit, attempts, expiry of use, account creation.
do $$
declare
  code text;
  ada uuid := t.uid('ada@example.test');
begin
  perform t.eq(auth.issue_code('ada@example.test', 'magiclink', false), 'sent', 'code sent');
  perform t.eq(auth.issue_code('ada@example.test', 'magiclink', false), 'rate_limited', 'second code within 60 s');
  perform t.eq(auth.issue_code('ada@example.test', 'recovery', false), 'sent', 'other kind of code');
  perform t.fails($q$select auth.issue_code('not an address', 'magiclink', false)$q$, '22023', 'invalid address');
  code := t.code_for('ada@example.test');
  perform t.ok(code ~ '^\d{6}$', 'six digits');
  perform t.ok(t.q(format('select body from ardisto.outbox where code = %L order by id desc limit 1', code))
               like '%' || code || '%', 'the mail shows the code');
  perform t.eq(t.q(format('select count(*) from auth.one_time_codes where code_hash like %L', '%' || code || '%')),
               '0', 'codes are stored hashed');
  perform t.eq(auth.verify_code('ada@example.test', array['recovery'], code), ada, 'recovery code verified');
  perform t.ok(auth.verify_code('ada@example.test', array['recovery'], code) is null, 'a code works once');

  -- Five wrong attempts spend the remaining magic-link code.
  code := t.q($q$select code from ardisto.outbox where to_email = 'ada@example.test' and kind = 'auth_magiclink'
                 order by id desc limit 1$q$);
  for i in 1 .. 5 loop
    perform t.ok(auth.verify_code('ada@example.test', array['magiclink'],
                                  lpad(((code::integer + i) % 1000000)::text, 6, '0')) is null, 'wrong code');
  end loop;
  perform t.ok(auth.verify_code('ada@example.test', array['magiclink'], code) is null, 'code spent by wrong attempts');

  -- Codes for an address without account create it only when allowed.
  perform auth.issue_code('new.member@example.test', 'magiclink', false);
  perform t.ok(auth.verify_code('new.member@example.test', array['magiclink'], t.code_for('new.member@example.test'))
               is null, 'no account created without permission');
  perform auth.issue_code('other.member@example.test', 'signup', true);
  perform t.ok(auth.verify_code('other.member@example.test', array['signup', 'magiclink'],
                                t.code_for('other.member@example.test')) is not null, 'account created');
  perform t.eq(t.q($q$select email_confirmed_at is not null and encrypted_password is null from auth.users
                     where email = 'other.member@example.test'$q$), 'true', 'confirmed, without password');
end
$$;

-- Sessions and refresh-token rotation.
do $$
declare
  ada uuid := t.uid('ada@example.test');
  s record;
  r record;
  other record;
begin
  select * into s from auth.create_session(ada, 'password');
  select * into other from auth.create_session(ada, 'otp');
  perform t.ok(s.refresh_token ~ '^[0-9a-f]{48}$', 'opaque refresh token');
  perform t.eq(t.q(format('select count(*) from auth.refresh_tokens where encode(token_hash, %L) = %L', 'hex',
                          s.refresh_token)), '0', 'refresh tokens stored hashed');
  select * into r from auth.refresh_session(s.refresh_token);
  perform t.ok(r.error is null and r.user_id = ada and r.session_id = s.session_id, 'refresh');
  perform t.ok(r.refresh_token <> s.refresh_token, 'rotated');
  perform t.eq((auth.refresh_session(s.refresh_token)).error, 'refresh_token_already_used', 'old token refused');
  perform t.eq((auth.refresh_session('nope')).error, 'refresh_token_not_found', 'unknown token');
  perform auth.sign_out(s.session_id, 'local');
  perform t.eq(auth.session_active(s.session_id), false, 'local sign-out ends this session');
  perform t.eq(auth.session_active(other.session_id), true, 'and only this one');
  perform t.eq((auth.refresh_session(r.refresh_token)).error, 'session_not_found', 'refresh after sign-out');
  perform auth.sign_out(other.session_id, 'global');
  perform t.eq(auth.session_active(other.session_id), false, 'global sign-out');
end
$$;

do $$
begin
  perform t.eq(auth.rate_allow('test-bucket', 2, interval '1 minute'), true, 'first event');
  perform t.eq(auth.rate_allow('test-bucket', 2, interval '1 minute'), true, 'second event');
  perform t.eq(auth.rate_allow('test-bucket', 2, interval '1 minute'), false, 'over the limit');
  perform t.eq(auth.rate_allow('other-bucket', 2, interval '1 minute'), true, 'buckets are separate');
end
$$;
reset role;
