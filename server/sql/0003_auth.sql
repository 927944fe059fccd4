-- Schema `auth`: accounts, sessions, one-time codes and rate-limit bookkeeping.
--
-- The request-claim helpers (uid, role, email, jwt) read the claims the gateway sets per
-- transaction, exactly as the hosted backend does. The other functions are the stateful core of
-- the gateway's /auth/v1 endpoints; they run as `service_role` and never see a clear password
-- stored anywhere: passwords are bcrypt hashes, codes and refresh tokens are stored hashed.
create schema if not exists auth;
grant usage on schema auth to anon, authenticated, service_role;

create function ardisto.valid_email(p_email text) returns boolean
language sql immutable
as $$ select p_email is not null and length(p_email) <= 254 and p_email ~ '^[^\s@]+@[^\s@]+\.[^\s@]+$' $$;

create table auth.users(
  id uuid primary key default gen_random_uuid(),
  email text not null unique check (email = lower(email) and ardisto.valid_email(email)),
  encrypted_password text,
  email_confirmed_at timestamptz,
  confirmation_sent_at timestamptz,
  recovery_sent_at timestamptz,
  raw_user_meta_data jsonb not null default '{}'::jsonb,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  last_sign_in_at timestamptz
);

create table auth.sessions(
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users(id) on delete cascade,
  amr text not null default 'password',
  created_at timestamptz not null default now(),
  revoked_at timestamptz
);
create index sessions_user on auth.sessions(user_id);

create table auth.refresh_tokens(
  token_hash bytea primary key,
  user_id uuid not null references auth.users(id) on delete cascade,
  session_id uuid not null references auth.sessions(id) on delete cascade,
  revoked boolean not null default false,
  created_at timestamptz not null default now()
);
create index refresh_tokens_session on auth.refresh_tokens(session_id);

-- kind: 'signup' (confirms an address), 'magiclink' (code sign-in), 'recovery'.
create table auth.one_time_codes(
  id bigserial primary key,
  email text not null check (email = lower(email)),
  kind text not null check (kind in ('signup', 'magiclink', 'recovery')),
  code_hash text not null,
  create_user boolean not null default false,
  attempts integer not null default 0,
  expires_at timestamptz not null,
  consumed_at timestamptz,
  created_at timestamptz not null default now()
);
create index one_time_codes_email on auth.one_time_codes(email, kind, created_at desc);

-- One row per counted event; a bucket names what is limited (e.g. 'guard:<address>').
create table auth.rate_events(
  bucket text not null,
  at timestamptz not null default now()
);
create index rate_events_bucket on auth.rate_events(bucket, at);

-- Claims of the current request (set by the gateway with set_config(..., true)).
create function auth.jwt() returns jsonb
language sql stable
as $$
  select coalesce(nullif(current_setting('request.jwt.claim', true), ''),
                  nullif(current_setting('request.jwt.claims', true), ''))::jsonb
$$;

create function auth.uid() returns uuid
language sql stable
as $$
  select coalesce(nullif(current_setting('request.jwt.claim.sub', true), ''),
                  (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'sub'))::uuid
$$;

create function auth.role() returns text
language sql stable
as $$
  select coalesce(nullif(current_setting('request.jwt.claim.role', true), ''),
                  (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'role'))::text
$$;

create function auth.email() returns text
language sql stable
as $$
  select coalesce(nullif(current_setting('request.jwt.claim.email', true), ''),
                  (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'email'))::text
$$;

grant execute on function auth.jwt(), auth.uid(), auth.role(), auth.email()
  to anon, authenticated, service_role;

-- Sliding-window limiter: true (and the event counted) when fewer than p_limit events of the
-- bucket happened within p_window.
create function auth.rate_allow(p_bucket text, p_limit integer, p_window interval)
returns boolean
language plpgsql security definer
set search_path = auth, pg_temp
as $$
declare
  v_count integer;
begin
  perform pg_advisory_xact_lock(hashtext('rate:' || p_bucket));
  delete from auth.rate_events where bucket = p_bucket and at < now() - p_window;
  select count(*) into v_count from auth.rate_events where bucket = p_bucket;
  if v_count >= p_limit then
    return false;
  end if;
  insert into auth.rate_events(bucket) values (p_bucket);
  return true;
end;
$$;

create function auth.hash_password(p_password text) returns text
language sql volatile
as $$ select extensions.crypt(p_password, extensions.gen_salt('bf', 10)) $$;

-- The user object of the auth endpoints (keys of absent times are left out).
create function auth.user_json(p_user uuid) returns jsonb
language sql stable security definer
set search_path = auth, ardisto, pg_temp
as $$
  select jsonb_strip_nulls(jsonb_build_object(
           'email_confirmed_at', ardisto.iso(u.email_confirmed_at),
           'confirmed_at', ardisto.iso(u.email_confirmed_at),
           'confirmation_sent_at', ardisto.iso(u.confirmation_sent_at),
           'recovery_sent_at', ardisto.iso(u.recovery_sent_at),
           'last_sign_in_at', ardisto.iso(u.last_sign_in_at)))
         || jsonb_build_object(
           'id', u.id,
           'aud', 'authenticated',
           'role', 'authenticated',
           'email', u.email,
           'phone', '',
           'app_metadata', jsonb_build_object('provider', 'email', 'providers', jsonb_build_array('email')),
           'user_metadata', u.raw_user_meta_data
             || case when u.email_confirmed_at is null then '{}'::jsonb
                     else jsonb_build_object('email_verified', true) end,
           'identities', jsonb_build_array(jsonb_build_object(
             'identity_id', u.id, 'id', u.id, 'user_id', u.id, 'provider', 'email', 'email', u.email,
             'identity_data', jsonb_build_object('email', u.email, 'sub', u.id,
                                                 'email_verified', u.email_confirmed_at is not null)
                              || (u.raw_user_meta_data - 'email' - 'sub'),
             'created_at', ardisto.iso(u.created_at), 'updated_at', ardisto.iso(u.updated_at))),
           'created_at', ardisto.iso(u.created_at),
           'updated_at', ardisto.iso(u.updated_at),
           'is_anonymous', false)
  from auth.users u where u.id = p_user
$$;

-- Password sign-in. No row for an unknown address, a user without password or a wrong one;
-- the comparison against a fixed dummy hash keeps the timing of the three cases alike.
create function auth.password_sign_in(p_email text, p_password text)
returns table(user_id uuid, email_confirmed boolean)
language plpgsql security definer
set search_path = auth, pg_temp
as $$
declare
  v_user auth.users;
  v_hash text;
begin
  select * into v_user from auth.users where email = lower(btrim(p_email));
  v_hash := coalesce(v_user.encrypted_password,
                     '$2a$10$0000000000000000000000000000000000000000000000000000u');
  if extensions.crypt(coalesce(p_password, ''), v_hash) is distinct from v_hash
     or v_user.id is null or v_user.encrypted_password is null then
    return;
  end if;
  if v_user.email_confirmed_at is not null then
    update auth.users set last_sign_in_at = now() where id = v_user.id;
  end if;
  return query select v_user.id, v_user.email_confirmed_at is not null;
end;
$$;

create function auth.create_user(p_email text, p_password text, p_meta jsonb, p_confirmed boolean)
returns uuid
language sql security definer
set search_path = auth, pg_temp
as $$
  insert into auth.users(email, encrypted_password, raw_user_meta_data, email_confirmed_at)
  values (lower(btrim(p_email)),
          case when p_password is null then null else auth.hash_password(p_password) end,
          coalesce(p_meta, '{}'::jsonb),
          case when p_confirmed then now() end)
  returning id
$$;

-- Sign-up. status: 'created' (new account), 'unconfirmed' (existing account never confirmed:
-- password and names replaced, a new code is due), 'exists' (confirmed account: left alone).
create function auth.sign_up(p_email text, p_password text, p_meta jsonb, p_autoconfirm boolean)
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
    update auth.users
      set encrypted_password = auth.hash_password(p_password),
          raw_user_meta_data = raw_user_meta_data || coalesce(p_meta, '{}'::jsonb),
          email_confirmed_at = case when p_autoconfirm then now() end,
          updated_at = now()
      where id = v_user.id;
    return query select v_user.id, 'unconfirmed'::text;
  else
    return query select v_user.id, 'exists'::text;
  end if;
end;
$$;

-- false when the new password equals the current one (the endpoint answers same_password).
create function auth.set_password(p_user uuid, p_password text) returns boolean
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
  return true;
end;
$$;

create function auth.update_metadata(p_user uuid, p_data jsonb) returns void
language sql security definer
set search_path = auth, pg_temp
as $$
  update auth.users
    set raw_user_meta_data = raw_user_meta_data || coalesce(p_data, '{}'::jsonb), updated_at = now()
    where id = p_user
$$;

-- Issues a 6-digit code by e-mail. 'rate_limited' when a code of the same kind went to the same
-- address less than p_min_interval ago. p_create_user: verifying the code may create the account.
create function auth.issue_code(p_email text, p_kind text, p_create_user boolean,
                                p_min_interval interval default interval '60 seconds',
                                p_lifetime interval default interval '10 minutes')
returns text
language plpgsql security definer
set search_path = auth, ardisto, pg_temp
as $$
declare
  v_email text := lower(btrim(p_email));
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
  v_code := lpad(((('x' || encode(extensions.gen_random_bytes(4), 'hex'))::bit(32)::bigint
                   & 2147483647) % 1000000)::text, 6, '0');
  insert into auth.one_time_codes(email, kind, code_hash, create_user, expires_at)
  values (v_email, p_kind, extensions.crypt(v_code, extensions.gen_salt('bf', 6)),
          coalesce(p_create_user, false), now() + p_lifetime);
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
-- null, and every live code of the address spends one of its 5 attempts.
create function auth.verify_code(p_email text, p_kinds text[], p_code text)
returns uuid
language plpgsql security definer
set search_path = auth, pg_temp
as $$
declare
  v_email text := lower(btrim(p_email));
  v_row auth.one_time_codes;
  v_user uuid;
begin
  perform pg_advisory_xact_lock(hashtext('code:' || v_email));
  for v_row in
    select * from auth.one_time_codes
    where email = v_email and kind = any(p_kinds) and consumed_at is null
      and expires_at > now() and attempts < 5
    order by created_at desc
  loop
    if p_code ~ '^\d{6,10}$' and extensions.crypt(p_code, v_row.code_hash) = v_row.code_hash then
      update auth.one_time_codes set consumed_at = now()
        where email = v_email and consumed_at is null and kind = any(p_kinds);
      select id into v_user from auth.users where email = v_email for update;
      if v_user is null then
        if not (v_row.create_user or v_row.kind = 'signup') then
          return null;
        end if;
        v_user := auth.create_user(v_email, null, '{}'::jsonb, true);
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

create function auth.new_refresh_token(p_user uuid, p_session uuid) returns text
language plpgsql
set search_path = auth, pg_temp
as $$
declare
  v_token text := encode(extensions.gen_random_bytes(24), 'hex');
begin
  insert into auth.refresh_tokens(token_hash, user_id, session_id)
  values (extensions.digest(v_token, 'sha256'), p_user, p_session);
  return v_token;
end;
$$;

create function auth.create_session(p_user uuid, p_amr text default 'password')
returns table(session_id uuid, refresh_token text)
language plpgsql security definer
set search_path = auth, pg_temp
as $$
declare
  v_session uuid;
begin
  insert into auth.sessions(user_id, amr) values (p_user, coalesce(p_amr, 'password'))
    returning id into v_session;
  update auth.users set last_sign_in_at = now() where id = p_user;
  return query select v_session, auth.new_refresh_token(p_user, v_session);
end;
$$;

-- Rotation: the presented token is revoked and a new one of the same session returned.
-- error: 'refresh_token_not_found', 'refresh_token_already_used' or 'session_not_found'.
create function auth.refresh_session(p_token text)
returns table(user_id uuid, session_id uuid, refresh_token text, error text)
language plpgsql security definer
set search_path = auth, pg_temp
as $$
declare
  v_row auth.refresh_tokens;
begin
  select * into v_row from auth.refresh_tokens
    where token_hash = extensions.digest(coalesce(p_token, ''), 'sha256') for update;
  if v_row.token_hash is null then
    return query select null::uuid, null::uuid, null::text, 'refresh_token_not_found'::text;
    return;
  end if;
  if exists (select 1 from auth.sessions s where s.id = v_row.session_id and s.revoked_at is not null) then
    return query select null::uuid, null::uuid, null::text, 'session_not_found'::text;
    return;
  end if;
  if v_row.revoked then
    return query select null::uuid, null::uuid, null::text, 'refresh_token_already_used'::text;
    return;
  end if;
  update auth.refresh_tokens set revoked = true where token_hash = v_row.token_hash;
  return query select v_row.user_id, v_row.session_id,
                      auth.new_refresh_token(v_row.user_id, v_row.session_id), null::text;
end;
$$;

create function auth.session_active(p_session uuid) returns boolean
language sql stable security definer
set search_path = auth, pg_temp
as $$ select exists (select 1 from auth.sessions where id = p_session and revoked_at is null) $$;

-- p_scope: 'local' (this session), 'others' (all but this one), 'global' (all of the user's).
create function auth.sign_out(p_session uuid, p_scope text default 'global') returns void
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
  update auth.sessions set revoked_at = now()
    where revoked_at is null
      and case coalesce(p_scope, 'global')
            when 'local' then id = p_session
            when 'others' then user_id = v_user and id <> p_session
            else user_id = v_user end;
  update auth.refresh_tokens set revoked = true
    where session_id in (select id from auth.sessions where user_id = v_user and revoked_at is not null);
end;
$$;

grant execute on function
  auth.rate_allow(text, integer, interval),
  auth.user_json(uuid),
  auth.password_sign_in(text, text),
  auth.create_user(text, text, jsonb, boolean),
  auth.sign_up(text, text, jsonb, boolean),
  auth.set_password(uuid, text),
  auth.update_metadata(uuid, jsonb),
  auth.issue_code(text, text, boolean, interval, interval),
  auth.verify_code(text, text[], text),
  auth.create_session(uuid, text),
  auth.refresh_session(text),
  auth.session_active(uuid),
  auth.sign_out(uuid, text)
  to service_role;
