-- Roles of the request pipeline and the extensions every later file relies on.
--
-- The gateway logs in as `authenticator` (NOINHERIT: it holds no rights of its own) and, per
-- transaction, switches to `anon`, `authenticated` or `service_role` with SET LOCAL ROLE.
-- Roles are cluster-wide, so they are created only when missing.
do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'anon') then
    create role anon nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'authenticated') then
    create role authenticated nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'service_role') then
    create role service_role nologin noinherit bypassrls;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'authenticator') then
    create role authenticator login noinherit;
  end if;
end
$$;

grant anon, authenticated, service_role to authenticator;

-- Extensions live in their own schema so that no function depends on `public` being searched.
create schema if not exists extensions;
create extension if not exists pgcrypto with schema extensions;

-- Nothing is executable or creatable by default: every exposed function is granted explicitly.
revoke create on schema public from public;
alter default privileges revoke execute on functions from public;
