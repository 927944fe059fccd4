-- Concurrent requests through two real sessions (dblink): the same mutation key applied once,
-- and two different mutations of one order serialised by the row lock.
select set_config('t.conninfo', :'conninfo', false);

-- Runs a statement, answering its text result or "ERROR <sqlstate>".
create function t.try(p_sql text) returns text
language plpgsql
as $$
declare
  v text;
begin
  execute p_sql into v;
  return coalesce(v, 'null');
exception when others then
  return 'ERROR ' || sqlstate;
end;
$$;
grant execute on all functions in schema t to authenticated;

create function t.open(p_name text, p_email text) returns void
language plpgsql
as $$
begin
  perform dblink_connect(p_name, current_setting('t.conninfo'));
  perform dblink_exec(p_name, 'set role authenticated');
  perform * from dblink(p_name, format('select t.login(%L)::text', p_email)) as x(v text);
end;
$$;

-- Waits until the session is blocked on a lock (at most 10 s).
create function t.wait_blocked(p_name text) returns void
language plpgsql
as $$
begin
  for i in 1 .. 200 loop
    -- Activity is a snapshot per transaction unless cleared.
    perform pg_stat_clear_snapshot();
    if exists (select 1 from pg_stat_activity
               where datname = current_database() and wait_event_type = 'Lock'
                 and query like '%' || p_name || '%') then
      return;
    end if;
    perform pg_sleep(0.05);
  end loop;
  raise exception 'FAILED session % never waited', p_name;
end;
$$;

do $$
declare
  w uuid := t.w('Maison Ekwa');
  d uuid := t.d('AKW-1002');
  call text := format('select t.try(%L) /* %s */',
                      format('select ardisto.trevando_claim_v1(%L, %L, 1, %L)::text', w, d, 'same-key'), 'second');
  first text;
  second text;
begin
  perform t.open('a', 'jean.courier@example.test');
  perform t.open('b', 'jean.courier@example.test');

  -- The second request with the same key waits for the first, then answers its result.
  perform dblink_exec('a', 'begin');
  select v into first from dblink('a', format('select ardisto.trevando_claim_v1(%L, %L, 1, %L)::text', w, d,
                                             'same-key')) as x(v text);
  perform dblink_send_query('b', call);
  perform t.wait_blocked('second');
  perform dblink_exec('a', 'commit');
  select v into second from dblink_get_result('b') as x(v text);
  perform * from dblink_get_result('b') as x(v text);
  perform t.eq((second::jsonb) ->> 'replayed', 'true', 'concurrent duplicate replayed');
  perform t.eq((second::jsonb) - 'replayed', (first::jsonb) - 'replayed', 'concurrent duplicate, same result');
  perform t.eq(t.count_events('AKW-1002', 'claim'), 1::bigint, 'one claim');

  -- When the first attempt rolls back, the waiting duplicate applies the mutation itself.
  d := t.d('AKW-1003');
  call := format('select t.try(%L) /* %s */',
                 format('select ardisto.trevando_claim_v1(%L, %L, 1, %L)::text', w, d, 'retry-key'), 'third');
  perform dblink_exec('a', 'begin');
  perform * from dblink('a', format('select ardisto.trevando_claim_v1(%L, %L, 1, %L)::text', w, d, 'retry-key'))
    as x(v text);
  perform dblink_send_query('b', call);
  perform t.wait_blocked('third');
  perform dblink_exec('a', 'rollback');
  select v into second from dblink_get_result('b') as x(v text);
  perform * from dblink_get_result('b') as x(v text);
  perform t.eq((second::jsonb) ->> 'replayed', 'false', 'applied after the rollback');
  perform t.eq(t.count_events('AKW-1003', 'claim'), 1::bigint, 'one claim after the rollback');

  -- Two different mutations carrying the same revision: the second waits on the row lock and is
  -- then stale.
  perform dblink_disconnect('b');
  perform t.open('b', 'aicha.courier@example.test');
  d := t.d('AKW-1004');
  call := format('select t.try(%L) /* %s */',
                 format('select ardisto.trevando_claim_v1(%L, %L, %s, %L)::text', w, d, t.rev('AKW-1004'), 'k-aicha'),
                 'fourth');
  perform dblink_disconnect('a');
  perform t.open('a', 'samuel.manager@example.test');
  perform dblink_exec('a', 'begin');
  perform * from dblink('a', format('select ardisto.trevando_reassign_v1(%L, %L, %s, %L, %L, %L)::text', w, d,
                             t.rev('AKW-1004'), 'k-samuel', t.m('Jean Mbarga'), 'Changement'))
    as x(v text);
  perform dblink_send_query('b', call);
  perform t.wait_blocked('fourth');
  perform dblink_exec('a', 'commit');
  select v into second from dblink_get_result('b') as x(v text);
  perform * from dblink_get_result('b') as x(v text);
  perform t.eq(second, 'ERROR 40001', 'second mutation of the same revision is stale');
  perform t.eq((t.delivery('AKW-1004')).courier_member_id, t.m('Jean Mbarga'), 'the first mutation stands');

  perform dblink_disconnect('a');
  perform dblink_disconnect('b');
end
$$;
