-- Assertions and shortcuts shared by the SQL tests (loaded by run-sql-test into the private copy
-- of the seeded database before each test file). Tests call the exposed functions as the gateway
-- would: `set role authenticated` plus the claims of a demo user (t.login).
\set ON_ERROR_STOP on
\set QUIET on
set client_min_messages = warning;
create extension if not exists dblink;
create schema t;
grant usage on schema t to anon, authenticated, service_role;

-- Sets the request claims of a user for the rest of the session (null: no session).
create function t.login(p_email text) returns uuid
language plpgsql security definer
set search_path = t, pg_temp
as $$
declare
  v_id uuid := (select id from auth.users where email = p_email);
begin
  if p_email is not null and v_id is null then
    raise exception 'no user %', p_email;
  end if;
  perform set_config('request.jwt.claims',
    case when v_id is null then '{"role":"anon"}'
         else json_build_object('sub', v_id, 'role', 'authenticated', 'email', p_email)::text end, false);
  return v_id;
end;
$$;

create function t.uid(p_email text) returns uuid
language sql stable security definer
as $$ select id from auth.users where email = p_email $$;

create function t.w(p_name text) returns uuid
language sql stable security definer
as $$ select id from ardisto.workspaces where name = p_name $$;

create function t.s(p_name text) returns uuid
language sql stable security definer
as $$ select id from ardisto.stores where name = p_name $$;

create function t.d(p_invoice text) returns uuid
language sql stable security definer
as $$ select id from ardisto.deliveries where invoice_number = p_invoice $$;

-- Workspace of a delivery.
create function t.dw(p_invoice text) returns uuid
language sql stable security definer
as $$ select workspace_id from ardisto.deliveries where invoice_number = p_invoice $$;

create function t.rev(p_invoice text) returns bigint
language sql stable security definer
as $$ select revision from ardisto.deliveries where invoice_number = p_invoice $$;

create function t.m(p_label text) returns uuid
language sql stable security definer
as $$ select membership_id from ardisto.team_members where label = p_label order by active desc, created_at limit 1 $$;

create function t.line(p_invoice text, p_position integer) returns uuid
language sql stable security definer
as $$
  select l.id from ardisto.delivery_lines l join ardisto.deliveries d on d.id = l.delivery_id
  where d.invoice_number = p_invoice and l.position = p_position
$$;

-- The last event of a kind on an order.
create function t.event(p_invoice text, p_kind text) returns uuid
language sql stable security definer
as $$
  select e.id from ardisto.delivery_events e join ardisto.deliveries d on d.id = e.delivery_id
  where d.invoice_number = p_invoice and e.kind = p_kind order by e.seq desc limit 1
$$;

create function t.delivery(p_invoice text) returns ardisto.deliveries
language sql stable security definer
as $$ select * from ardisto.deliveries where invoice_number = p_invoice $$;

create function t.count_events(p_invoice text, p_kind text default null) returns bigint
language sql stable security definer
as $$
  select count(*) from ardisto.delivery_events e join ardisto.deliveries d on d.id = e.delivery_id
  where d.invoice_number = p_invoice and (p_kind is null or e.kind = p_kind)
$$;

create function t.ledger_sum(p_invoice text, p_key text) returns numeric
language sql stable security definer
as $$
  select coalesce(sum(l.amount), 0) from ardisto.ledger l join ardisto.deliveries d on d.id = l.delivery_id
  where d.invoice_number = p_invoice and l.key = p_key
$$;

-- The feed row of an order as the current caller sees it (reads every page of its store).
create function t.row(p_invoice text) returns jsonb
language plpgsql
as $$
declare
  v_d record := t.delivery(p_invoice);
  v_page jsonb;
  v_after uuid;
  v_row jsonb;
begin
  loop
    v_page := ardisto.trevando_feed_v2(v_d.workspace_id, v_d.store_id, v_after);
    select r into v_row from jsonb_array_elements(v_page) r where r ->> 'invoice_number' = p_invoice;
    if v_row is not null or jsonb_array_length(v_page) < 50 then
      return v_row;
    end if;
    v_after := (v_page -> -1 ->> 'delivery_id')::uuid;
  end loop;
end;
$$;

create function t.keys_like(p_pattern text) returns bigint
language sql stable security definer
as $$ select count(*) from ardisto.mutation_keys where k like p_pattern $$;

create function t.eq(p_actual anyelement, p_expected anyelement, p_what text) returns void
language plpgsql
as $$
begin
  if p_actual is distinct from p_expected then
    raise exception 'FAILED %: expected %, got %', p_what, p_expected, p_actual;
  end if;
end;
$$;

create function t.ok(p_condition boolean, p_what text) returns void
language plpgsql
as $$
begin
  if p_condition is not true then
    raise exception 'FAILED %', p_what;
  end if;
end;
$$;

-- Runs a statement and requires it to fail with the given SQLSTATE.
create function t.fails(p_sql text, p_sqlstate text, p_what text) returns void
language plpgsql
as $$
begin
  begin
    execute p_sql;
  exception when others then
    if sqlstate <> p_sqlstate then
      raise exception 'FAILED %: expected SQLSTATE %, got % (%)', p_what, p_sqlstate, sqlstate, sqlerrm;
    end if;
    return;
  end;
  raise exception 'FAILED %: expected SQLSTATE %, but it succeeded', p_what, p_sqlstate;
end;
$$;

grant execute on all functions in schema t to anon, authenticated, service_role;
\set QUIET off
