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
  -- Someone else signing up with the same address before its confirmation changes nothing: the
  -- code the owner receives still confirms the owner's password, never the later one.
  select * into r from auth.sign_up('grace@example.test', 'second password', '{"last_name": "Hopper"}', false);
  perform t.eq(r.status, 'unconfirmed', 'sign-up again before confirmation');
  select * into r from auth.password_sign_in('grace@example.test', 'second password');
  perform t.ok(r.user_id is null, 'the repeated sign-up did not replace the password');
  select * into r from auth.password_sign_in('grace@example.test', 'first password');
  perform t.eq(auth.user_json(r.user_id) -> 'user_metadata', '{"first_name": "Grace"}'::jsonb, 'names kept');
  select * into r from auth.sign_up('grace@example.test', 'second password', '{}', true);
  perform t.eq(r.status, 'exists', 'without codes, another password does not confirm the account');
  perform t.eq(t.q($q$select email_confirmed_at is null from auth.users where email = 'grace@example.test'$q$),
               'true', 'still unconfirmed');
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

  -- An account a code creates keeps the metadata of the request that asked for the code.
  perform auth.issue_code('meta.member@example.test', 'signup', true, p_meta => '{"first_name": "Mia"}');
  perform auth.verify_code('meta.member@example.test', array['signup'], t.code_for('meta.member@example.test'));
  perform t.eq(auth.user_json(t.uid('meta.member@example.test')) -> 'user_metadata' ->> 'first_name', 'Mia',
               'metadata of the code request');

  -- A code confirms only the account state it was issued for.
  perform auth.sign_up('hedy@example.test', 'hedy password', '{}', false);
  perform auth.issue_code('hedy@example.test', 'signup', false);
  code := t.code_for('hedy@example.test');
  perform t.q($q$update auth.users set encrypted_password = auth.hash_password('other password')
                 where email = 'hedy@example.test' returning 'x'$q$);
  perform t.ok(auth.verify_code('hedy@example.test', array['signup'], code) is null,
               'a code issued before the password changed does not confirm');
  perform t.q($q$delete from auth.one_time_codes where email = 'linus@example.test' returning 'x'$q$);
  perform auth.issue_code('linus@example.test', 'signup', true);
  code := t.code_for('linus@example.test');
  perform auth.sign_up('linus@example.test', 'stranger password', '{}', false);
  perform t.ok(auth.verify_code('linus@example.test', array['signup'], code) is null,
               'a code issued before an account existed does not confirm one created since');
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
  perform t.eq((auth.refresh_session(s.refresh_token, interval '0')).error, 'refresh_token_already_used',
               'old token refused without a reuse interval');
  perform t.eq((auth.refresh_session('nope')).error, 'refresh_token_not_found', 'unknown token');
  perform auth.sign_out(s.session_id, 'local');
  perform t.eq(auth.session_active(s.session_id), false, 'local sign-out ends this session');
  perform t.eq(auth.session_active(other.session_id), true, 'and only this one');
  perform t.eq((auth.refresh_session(r.refresh_token)).error, 'session_not_found', 'refresh after sign-out');
  perform auth.sign_out(other.session_id, 'global');
  perform t.eq(auth.session_active(other.session_id), false, 'global sign-out');
end
$$;

-- Sign-out scopes and password changes end the other sessions' refresh tokens; a refresh token
-- used again shortly after its rotation gets a new pair, later it ends its session; sessions expire.
do $$
declare
  ada uuid := t.uid('ada@example.test');
  a record;
  b record;
  c record;
  r record;
  s record;
  retry record;
begin
  select * into a from auth.create_session(ada);
  select * into b from auth.create_session(ada);
  select * into c from auth.create_session(ada);
  perform auth.sign_out(a.session_id, 'others');
  perform t.eq(auth.session_active(a.session_id), true, 'others: this session stays');
  perform t.eq((auth.refresh_session(b.refresh_token)).error, 'session_not_found', 'others: other refresh ends');
  perform t.eq((auth.refresh_session(c.refresh_token)).error, 'session_not_found', 'others: every other one');
  select * into b from auth.create_session(ada);
  perform auth.sign_out(a.session_id, 'global');
  perform t.eq((auth.refresh_session(a.refresh_token)).error, 'session_not_found', 'global: own refresh ends');
  perform t.eq((auth.refresh_session(b.refresh_token)).error, 'session_not_found', 'global: other refresh ends');

  select * into a from auth.create_session(ada);
  select * into b from auth.create_session(ada);
  perform t.eq(auth.set_password(ada, 'new horse', a.session_id), true, 'password changed in session a');
  select * into r from auth.refresh_session(a.refresh_token);
  perform t.ok(r.error is null, 'the session that changed the password goes on');
  perform t.eq((auth.refresh_session(b.refresh_token)).error, 'session_not_found',
               'other sessions end with a password change');

  -- Reuse within the interval: a valid new pair; both answers keep working.
  select * into s from auth.refresh_session(r.refresh_token);
  select * into retry from auth.refresh_session(r.refresh_token);
  perform t.ok(retry.error is null and retry.session_id = s.session_id, 'retried refresh tolerated');
  perform t.ok(retry.refresh_token <> s.refresh_token, 'with a token of its own');
  perform t.q(format($q$update auth.refresh_tokens set rotated_at = now() - interval '11 seconds'
                        where token_hash = extensions.digest(%L, 'sha256') returning 'x'$q$, r.refresh_token));
  perform t.eq((auth.refresh_session(r.refresh_token)).error, 'refresh_token_already_used', 'reuse after the interval');
  perform t.eq((auth.refresh_session(s.refresh_token)).error, 'session_not_found', 'the whole family ends');
  perform t.eq(auth.session_active(s.session_id), false, 'and the session with it');

  -- Lifetime and inactivity.
  select * into a from auth.create_session(ada, 'password', interval '30 days', interval '7 days');
  select * into b from auth.create_session(ada, 'password', interval '30 days', interval '7 days');
  perform t.eq(auth.session_active(a.session_id), true, 'a new session is active');
  perform t.q(format($q$update auth.sessions set not_after = now() - interval '1 second' where id = %L
                        returning 'x'$q$, a.session_id));
  perform t.q(format($q$update auth.sessions set refreshed_at = now() - interval '8 days' where id = %L
                        returning 'x'$q$, b.session_id));
  perform t.eq(auth.session_active(a.session_id), false, 'past its lifetime');
  perform t.eq((auth.refresh_session(a.refresh_token)).error, 'session_expired', 'refresh past the lifetime');
  perform t.eq((auth.refresh_session(b.refresh_token)).error, 'session_expired', 'refresh after inactivity');
end
$$;

-- Password sign-in limits: a stranger's failures lock out only his own address, the owner signs
-- in from his; the account's ceiling needs many addresses.
do $$
declare
  i integer;
  r record;
begin
  for i in 1..21 loop
    select * into r from auth.password_attempt('ada@example.test', 'guess ' || i, '203.0.113.7');
  end loop;
  perform t.eq(r.limited, true, 'the guessing address is limited');
  select * into r from auth.password_attempt('ada@example.test', 'new horse', '203.0.113.7');
  perform t.eq(r.limited, true, 'even with the right password');
  select * into r from auth.password_attempt('ada@example.test', 'new horse', '198.51.100.1');
  perform t.ok(r.user_id = t.uid('ada@example.test') and not r.limited, 'the owner signs in from his address');
  select * into r from auth.password_attempt('grace@example.test', 'first password', '203.0.113.7');
  perform t.ok(r.user_id is not null, 'the guessing address may still sign in to another account');

  for i in 1..100 loop
    perform auth.password_attempt('ada@example.test', 'guess', '192.0.2.' || i);
  end loop;
  select * into r from auth.password_attempt('ada@example.test', 'new horse', '198.51.100.1');
  perform t.eq(r.limited, true, 'failures from many addresses reach the account ceiling');

  for i in 1..101 loop
    select * into r from auth.password_attempt('user' || i || '@example.test', 'x', '203.0.113.9');
  end loop;
  perform t.eq(r.limited, true, 'one address failing on many accounts is limited');
  for i in 1..30 loop
    select * into r from auth.password_attempt('grace@example.test', 'first password', '198.51.100.2');
  end loop;
  perform t.eq(r.limited, false, 'successful sign-ins are not limited');
end
$$;

-- Limiter rows expire and are purged by later events.
do $$
begin
  perform t.q($q$update auth.rate_events set at = now() - interval '2 hours', expires_at = now() - interval '1 hour'
                 returning 'x'$q$);
  perform t.ok(t.q($q$select count(*) from auth.rate_events$q$)::integer > 300, 'many expired events');
  for i in 1..20 loop
    perform auth.rate_allow('purge-bucket', 100, interval '1 minute');
  end loop;
  perform t.eq(t.q($q$select count(*) from auth.rate_events$q$), '20', 'only live events remain');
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
