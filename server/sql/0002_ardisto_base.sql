-- Schema `ardisto`: server settings, the business clock, shared formatting helpers and the
-- mailbox (outbox) where every e-mail lands instead of being sent.
create schema if not exists ardisto;
grant usage on schema ardisto to anon, authenticated, service_role;

-- Settings the database needs to write user-facing texts (links). pg-cluster may override them.
create table ardisto.server_settings(
  key text primary key,
  value text not null
);
insert into ardisto.server_settings(key, value) values ('public_web_host', 'trevando.zennara.app');

create function ardisto.setting(p_key text) returns text
language sql stable
set search_path = ardisto, pg_temp
as $$ select value from ardisto.server_settings where key = p_key $$;

-- The business clock. Tests freeze it; every business rule reads trevando_now().
create table ardisto.clock(
  singleton boolean primary key default true check (singleton),
  frozen_at timestamptz
);
insert into ardisto.clock(singleton, frozen_at) values (true, null);

create function ardisto.trevando_now() returns timestamptz
language sql stable
set search_path = ardisto, pg_temp
as $$ select coalesce((select frozen_at from ardisto.clock), now()) $$;

-- ISO 8601 in UTC with microseconds and "Z", the one timestamp format of every answer.
create function ardisto.iso(p_at timestamptz) returns text
language sql immutable
as $$ select to_char(p_at at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"') $$;

-- Every e-mail (sign-in codes, invitations) is stored here; nothing is sent.
create table ardisto.outbox(
  id bigserial primary key,
  to_email text not null,
  kind text not null,
  subject text not null,
  body text not null,
  link text,
  code text,
  created_at timestamptz not null default now()
);
create index outbox_to_email on ardisto.outbox(lower(to_email), id);

create function ardisto.send_mail(p_to text, p_kind text, p_subject text, p_body text,
                                  p_link text default null, p_code text default null)
returns bigint
language sql
set search_path = ardisto, pg_temp
as $$
  insert into ardisto.outbox(to_email, kind, subject, body, link, code)
  values (lower(p_to), p_kind, p_subject, p_body, p_link, p_code)
  returning id
$$;

-- Reading the mailbox is a development tool (gateway endpoint on loopback, CLI).
create function ardisto.mailbox(p_email text default null, p_limit integer default 50)
returns setof ardisto.outbox
language sql stable security definer
set search_path = ardisto, pg_temp
as $$
  select * from ardisto.outbox
  where p_email is null or to_email = lower(p_email)
  order by id desc
  limit greatest(1, least(coalesce(p_limit, 50), 1000))
$$;
grant execute on function ardisto.mailbox(text, integer) to service_role;
