-- Database functions used only by the gateway's protocol tests, loaded by the fixture
-- `gateway_probes` into the test cluster (never into a real or demo backend).
create or replace function public.gateway_probe_echo(n bigint, t text, j jsonb default null, d date default null)
returns jsonb
language sql
as $$ select jsonb_build_object('n', n::text, 't', t, 'j', j, 'j_is_null', j is null, 'd', d) $$;

create or replace function public.gateway_probe_raise(code text, message text default 'probe refusal')
returns void
language plpgsql
as $$
begin
  raise exception using errcode = code, message = message, detail = 'probe detail', hint = 'probe hint';
end;
$$;

create or replace function public.gateway_probe_whoami() returns jsonb
language sql stable
as $$ select jsonb_build_object('role', current_user, 'uid', auth.uid(), 'claims', auth.jwt()) $$;

create or replace function public.gateway_probe_void() returns void
language sql
as $$ select $$;

create or replace function public.gateway_probe_series(upto integer) returns setof integer
language sql
as $$ select generate_series(1, upto) $$;

create table if not exists public.gateway_probe_hits(id bigserial primary key, tag text not null);

create or replace function public.gateway_probe_hit(tag text) returns bigint
language sql security definer
set search_path = public, pg_temp
as $$ insert into public.gateway_probe_hits(tag) values (tag) returning id $$;

-- True once another backend is running this function at the same time (within 10 s): two calls
-- made together both answer true only when the gateway runs them side by side.
create or replace function public.gateway_probe_rendezvous(tag text) returns boolean
language plpgsql security definer
set search_path = public, pg_temp
as $$
begin
  for i in 1 .. 100 loop
    perform pg_stat_clear_snapshot(); -- activity is otherwise read once per transaction
    if exists (select 1 from pg_stat_activity
               where pid <> pg_backend_pid() and state = 'active'
                 and query like '%gateway_probe_rendezvous%') then
      -- Stay a moment so that the other call sees this one too.
      perform pg_sleep(0.3);
      return true;
    end if;
    perform pg_sleep(0.1);
  end loop;
  return false;
end;
$$;

grant execute on function
  public.gateway_probe_echo(bigint, text, jsonb, date),
  public.gateway_probe_raise(text, text),
  public.gateway_probe_whoami(),
  public.gateway_probe_void(),
  public.gateway_probe_series(integer),
  public.gateway_probe_hit(text),
  public.gateway_probe_rendezvous(text)
  to anon, authenticated;
