-- Accounts and sessions that a stranger cannot take over or keep alive.
--
-- - Signing up again with an address that is not yet confirmed keeps the first password and names
--   (a new code is sent); a code confirms only the account state it was issued for, and a code that
--   may create the account keeps the metadata of the request that asked for it.
-- - Sessions have a lifetime and an inactivity limit (the gateway's settings, stored on the session
--   when it starts); changing the password ends the user's other sessions; a refresh token used
--   again within a short interval after its rotation gets a new pair, later it ends the session.
-- - Failed password sign-ins are limited per (account, client address), per client address and by
--   a higher ceiling per account; limiter rows expire and are purged.

-- One-time codes --------------------------------------------------------------------------------

-- user_id and password_hash: the account and its password when the code was issued (null: no
-- account yet). meta: user metadata for an account the code creates.
alter table auth.one_time_codes
  add column user_id uuid,
  add column password_hash text,
  add column meta jsonb;

-- Sign-up. status: 'created' (new account), 'unconfirmed' (existing account never confirmed: left
-- as the first sign-up made it, a new code is due), 'exists' (confirmed account, or an unconfirmed
-- one whose password was not given when confirmation is off: left alone).
create or replace function auth.sign_up(p_email text, p_password text, p_meta jsonb, p_autoconfirm boolean)
returns table(user_id uuid, status text)
language plpgsql security definer
set search_path = auth, pg_temp
as $$
declare
  v_user auth.users;
  v_email text := lower(btrim(p_email));
begin
  select * into v_user from auth.users where email = v_email for update;
  if v_user.id is null then
    return query select auth.create_user(v_email, p_password, p_meta, p_autoconfirm), 'created'::text;
  elsif v_user.email_confirmed_at is null then
    if p_autoconfirm then
      -- Without a code to prove the address, only the first sign-up's password confirms it.
      if v_user.encrypted_password is null
         or extensions.crypt(coalesce(p_password, ''), v_user.encrypted_password) <> v_user.encrypted_password then
        return query select v_user.id, 'exists'::text;
        return;
      end if;
      update auth.users set email_confirmed_at = now(), updated_at = now() where id = v_user.id;
    end if;
    return query select v_user.id, 'unconfirmed'::text;
  else
    return query select v_user.id, 'exists'::text;
  end if;
end;
$$;

drop function auth.issue_code(text, text, boolean, interval, interval);
-- Issues a 6-digit code by e-mail. 'rate_limited' when a code of the same kind went to the same
-- address less than p_min_interval ago. p_create_user: verifying the code may create the account,
-- with p_meta as its metadata.
create function auth.issue_code(p_email text, p_kind text, p_create_user boolean,
                                p_min_interval interval default interval '60 seconds',
                                p_lifetime interval default interval '10 minutes',
                                p_meta jsonb default null)
returns text
language plpgsql security definer
set search_path = auth, ardisto, pg_temp
as $$
declare
  v_email text := lower(btrim(p_email));
  v_user auth.users;
  v_code text;
  v_subject text;
  v_body text;
begin
  if not ardisto.valid_email(v_email) then
    raise exception using errcode = '22023', message = 'invalid_email';
  end if;
  perform pg_advisory_xact_lock(hashtext('code:' || v_email));
  if exists (select 1 from auth.one_time_codes
             where email = v_email and kind = p_kind and created_at > now() - p_min_interval) then
    return 'rate_limited';
  end if;
  select * into v_user from auth.users where email = v_email;
  v_code := lpad(((('x' || encode(extensions.gen_random_bytes(4), 'hex'))::bit(32)::bigint
                   & 2147483647) % 1000000)::text, 6, '0');
  insert into auth.one_time_codes(email, kind, code_hash, create_user, expires_at, user_id, password_hash, meta)
  values (v_email, p_kind, extensions.crypt(v_code, extensions.gen_salt('bf', 6)),
          coalesce(p_create_user, false), now() + p_lifetime, v_user.id, v_user.encrypted_password,
          case when jsonb_typeof(p_meta) = 'object' then p_meta end);
  if p_kind = 'recovery' then
    update auth.users set recovery_sent_at = now() where email = v_email;
    v_subject := 'Réinitialisation de votre mot de passe Trevando';
  elsif p_kind = 'signup' then
    update auth.users set confirmation_sent_at = now() where email = v_email;
    v_subject := 'Confirmez votre adresse e-mail Trevando';
  else
    v_subject := 'Votre code de connexion Trevando';
  end if;
  v_body := 'Votre code : ' || v_code || E'.\nIl expire dans '
            || (extract(epoch from p_lifetime)::integer / 60) || ' minutes.';
  perform ardisto.send_mail(v_email, 'auth_' || p_kind, v_subject, v_body, null, v_code);
  return 'sent';
end;
$$;

-- Verifies a code of one of the given kinds. On success the code is consumed, the address is
-- confirmed (the account created when the code allows it) and the user id returned; otherwise
-- null, and every live code of the address spends one of its 5 attempts. A code stands for the
-- account as it was when the code was issued: if the account appeared, was replaced or changed
-- its password since, the code no longer confirms it.
create or replace function auth.verify_code(p_email text, p_kinds text[], p_code text)
returns uuid
language plpgsql security definer
set search_path = auth, pg_temp
as $$
declare
  v_email text := lower(btrim(p_email));
  v_row auth.one_time_codes;
  v_account auth.users;
  v_user uuid;
begin
  perform pg_advisory_xact_lock(hashtext('code:' || v_email));
  select * into v_account from auth.users where email = v_email for update;
  for v_row in
    select * from auth.one_time_codes
    where email = v_email and kind = any(p_kinds) and consumed_at is null
      and expires_at > now() and attempts < 5
      and user_id is not distinct from v_account.id
      and password_hash is not distinct from v_account.encrypted_password
    order by created_at desc
  loop
    if p_code ~ '^\d{6,10}$' and extensions.crypt(p_code, v_row.code_hash) = v_row.code_hash then
      update auth.one_time_codes set consumed_at = now()
        where email = v_email and consumed_at is null and kind = any(p_kinds);
      v_user := v_account.id;
      if v_user is null then
        if not (v_row.create_user or v_row.kind = 'signup') then
          return null;
        end if;
        v_user := auth.create_user(v_email, null, coalesce(v_row.meta, '{}'::jsonb), true);
      end if;
      update auth.users
        set email_confirmed_at = coalesce(email_confirmed_at, now()), last_sign_in_at = now(),
            updated_at = now()
        where id = v_user;
      return v_user;
    end if;
  end loop;
  update auth.one_time_codes set attempts = attempts + 1
    where email = v_email and consumed_at is null and expires_at > now();
  return null;
end;
$$;

-- Sessions --------------------------------------------------------------------------------------

-- not_after: end of the session's lifetime; idle_timeout: how long it may go unrefreshed (null: no
-- limit). refreshed_at: its last token rotation. rotated_at: when a refresh token was exchanged.
alter table auth.sessions
  add column not_after timestamptz,
  add column idle_timeout interval,
  add column refreshed_at timestamptz not null default now();
alter table auth.refresh_tokens add column rotated_at timestamptz;

create function auth.session_expired(p_session auth.sessions) returns boolean
language sql stable
as $$
  select now() >= p_session.not_after or now() >= p_session.refreshed_at + p_session.idle_timeout
$$;

drop function auth.create_session(uuid, text);
create function auth.create_session(p_user uuid, p_amr text default 'password',
                                    p_lifetime interval default null, p_idle_timeout interval default null)
returns table(session_id uuid, refresh_token text)
language plpgsql security definer
set search_path = auth, pg_temp
as $$
declare
  v_session uuid;
begin
  insert into auth.sessions(user_id, amr, not_after, idle_timeout)
  values (p_user, coalesce(p_amr, 'password'), now() + p_lifetime, p_idle_timeout)
  returning id into v_session;
  update auth.users set last_sign_in_at = now() where id = p_user;
  return query select v_session, auth.new_refresh_token(p_user, v_session);
end;
$$;

-- Ends sessions and every refresh token they hold.
create function auth.revoke_sessions(p_sessions uuid[]) returns void
language sql
set search_path = auth, pg_temp
as $$
  update auth.sessions set revoked_at = now() where id = any(p_sessions) and revoked_at is null;
  update auth.refresh_tokens set revoked = true where session_id = any(p_sessions) and not revoked;
$$;

drop function auth.refresh_session(text);
-- Rotation: the presented token is exchanged for a new one of the same session. A token already
-- exchanged less than p_reuse_interval ago (a retry whose answer was lost, two windows refreshing
-- at once) gets a new token too; later, its reuse means it leaked: the whole session ends.
-- error: 'refresh_token_not_found', 'refresh_token_already_used', 'session_not_found' or
-- 'session_expired'.
create function auth.refresh_session(p_token text, p_reuse_interval interval default interval '10 seconds')
returns table(user_id uuid, session_id uuid, refresh_token text, error text)
language plpgsql security definer
set search_path = auth, pg_temp
as $$
declare
  v_row auth.refresh_tokens;
  v_session auth.sessions;
begin
  select * into v_row from auth.refresh_tokens
    where token_hash = extensions.digest(coalesce(p_token, ''), 'sha256') for update;
  if v_row.token_hash is null then
    return query select null::uuid, null::uuid, null::text, 'refresh_token_not_found'::text;
    return;
  end if;
  select * into v_session from auth.sessions where id = v_row.session_id for update;
  if v_session.id is null or v_session.revoked_at is not null then
    return query select null::uuid, null::uuid, null::text, 'session_not_found'::text;
    return;
  end if;
  if auth.session_expired(v_session) then
    perform auth.revoke_sessions(array[v_session.id]);
    return query select null::uuid, null::uuid, null::text, 'session_expired'::text;
    return;
  end if;
  if v_row.revoked then
    if v_row.rotated_at is null or v_row.rotated_at <= now() - coalesce(p_reuse_interval, interval '0') then
      perform auth.revoke_sessions(array[v_session.id]);
      return query select null::uuid, null::uuid, null::text, 'refresh_token_already_used'::text;
      return;
    end if;
  else
    update auth.refresh_tokens set revoked = true, rotated_at = now() where token_hash = v_row.token_hash;
  end if;
  update auth.sessions set refreshed_at = now() where id = v_session.id;
  return query select v_row.user_id, v_row.session_id,
                      auth.new_refresh_token(v_row.user_id, v_row.session_id), null::text;
end;
$$;

create or replace function auth.session_active(p_session uuid) returns boolean
language sql stable security definer
set search_path = auth, pg_temp
as $$
  select exists (select 1 from auth.sessions s
                 where s.id = p_session and s.revoked_at is null and not coalesce(auth.session_expired(s), false))
$$;

-- p_scope: 'local' (this session), 'others' (all but this one), 'global' (all of the user's).
create or replace function auth.sign_out(p_session uuid, p_scope text default 'global') returns void
language plpgsql security definer
set search_path = auth, pg_temp
as $$
declare
  v_user uuid;
begin
  select user_id into v_user from auth.sessions where id = p_session;
  if v_user is null then
    return;
  end if;
  perform auth.revoke_sessions(array(
    select id from auth.sessions
     where user_id = v_user
       and case coalesce(p_scope, 'global')
             when 'local' then id = p_session
             when 'others' then id <> p_session
             else true end));
end;
$$;

drop function auth.set_password(uuid, text);
-- false when the new password equals the current one (the endpoint answers same_password).
-- A new password ends every other session of the user (p_keep_session: the caller's own).
create function auth.set_password(p_user uuid, p_password text, p_keep_session uuid default null)
returns boolean
language plpgsql security definer
set search_path = auth, pg_temp
as $$
declare
  v_hash text;
begin
  select encrypted_password into v_hash from auth.users where id = p_user for update;
  if not found then
    raise exception using errcode = 'P0002', message = 'user_not_found';
  end if;
  if v_hash is not null and extensions.crypt(p_password, v_hash) = v_hash then
    return false;
  end if;
  update auth.users set encrypted_password = auth.hash_password(p_password), updated_at = now()
    where id = p_user;
  perform auth.revoke_sessions(array(
    select id from auth.sessions
     where user_id = p_user and revoked_at is null and id is distinct from p_keep_session));
  return true;
end;
$$;

-- Limits ----------------------------------------------------------------------------------------

-- expires_at: when the event leaves every window it was counted in.
alter table auth.rate_events add column expires_at timestamptz;
update auth.rate_events set expires_at = at + interval '1 hour';
alter table auth.rate_events alter column expires_at set not null;
create index rate_events_expiry on auth.rate_events(expires_at);

-- Events of a bucket within the window.
create function auth.rate_count(p_bucket text, p_window interval) returns integer
language sql stable
set search_path = auth, pg_temp
as $$ select count(*)::integer from auth.rate_events where bucket = p_bucket and at > now() - p_window $$;

-- Counts one event of a bucket, and removes a batch of expired events of any bucket: each call
-- removes more rows than it adds, so the table holds little more than the live events.
create function auth.rate_record(p_bucket text, p_window interval) returns void
language sql
set search_path = auth, pg_temp
as $$
  delete from auth.rate_events
   where ctid = any(array(select ctid from auth.rate_events where expires_at < now() limit 100));
  insert into auth.rate_events(bucket, at, expires_at) values (p_bucket, now(), now() + p_window);
$$;

-- Sliding-window limiter: true (and the event counted) when fewer than p_limit events of the
-- bucket happened within p_window.
create or replace function auth.rate_allow(p_bucket text, p_limit integer, p_window interval)
returns boolean
language plpgsql security definer
set search_path = auth, pg_temp
as $$
begin
  perform pg_advisory_xact_lock(hashtext('rate:' || p_bucket));
  if auth.rate_count(p_bucket, p_window) >= p_limit then
    return false;
  end if;
  perform auth.rate_record(p_bucket, p_window);
  return true;
end;
$$;

-- Password sign-in with its limits; only failures count (a successful sign-in is no attack, and
-- it leaves no row). limited: refused before the password was looked at.
--  - per (account, client address): 20 failures in 15 minutes (guessing one account's password);
--  - per client address: 100 failures in 15 minutes (one address trying many accounts);
--  - per account, from all addresses: 100 failures in 15 minutes (a spread-out guess).
-- A stranger at one address stops at his pair limit, far below the account's ceiling, so he cannot
-- lock the owner out; reaching the ceiling takes at least five addresses guessing flat out, and
-- lasts only while they do. Accounts are named by address, known or not (no existence leak).
create function auth.password_attempt(p_email text, p_password text, p_client text)
returns table(user_id uuid, email_confirmed boolean, limited boolean)
language plpgsql security definer
set search_path = auth, pg_temp
as $$
declare
  v_email text := lower(btrim(p_email));
  v_client text := coalesce(nullif(p_client, ''), 'unknown');
  v_user uuid;
  v_confirmed boolean;
begin
  perform pg_advisory_xact_lock(hashtext('signin:' || v_email));
  if auth.rate_count('signin-fail:' || v_email || ' ' || v_client, interval '15 minutes') >= 20
     or auth.rate_count('signin-fail-client:' || v_client, interval '15 minutes') >= 100
     or auth.rate_count('signin-fail:' || v_email, interval '15 minutes') >= 100 then
    return query select null::uuid, null::boolean, true;
    return;
  end if;
  select s.user_id, s.email_confirmed into v_user, v_confirmed from auth.password_sign_in(v_email, p_password) s;
  if v_user is null then
    perform auth.rate_record('signin-fail:' || v_email || ' ' || v_client, interval '15 minutes');
    perform auth.rate_record('signin-fail-client:' || v_client, interval '15 minutes');
    perform auth.rate_record('signin-fail:' || v_email, interval '15 minutes');
    return;
  end if;
  return query select v_user, v_confirmed, false;
end;
$$;

grant execute on function
  auth.issue_code(text, text, boolean, interval, interval, jsonb),
  auth.create_session(uuid, text, interval, interval),
  auth.refresh_session(text, interval),
  auth.set_password(uuid, text, uuid),
  auth.password_attempt(text, text, text)
  to service_role;
