-- Owner of the SECURITY DEFINER functions: a role of its own instead of the superuser that runs
-- the migrations, so that a fault in one of them cannot reach beyond the project's data.
-- It cannot log in, owns no table or schema, and holds only what those functions use: reading and
-- writing the project's tables (truncate for the test hooks' reset), its sequences, and running the
-- project's functions.
do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'trevando_definer') then
    create role trevando_definer nologin noinherit nosuperuser nocreatedb nocreaterole noreplication;
  end if;
end
$$;

-- The project's schemas (those that exist: the gateway's own comes later on a new cluster).
create function public.trevando_definer_grants() returns void
language plpgsql
set search_path = pg_catalog, pg_temp
as $$
declare
  v_schema text;
begin
  foreach v_schema in array array['ardisto', 'auth', 'storage', 'gateway', 'trevando_test', 'trevando_seed',
                                  'extensions'] loop
    continue when not exists (select 1 from pg_namespace where nspname = v_schema);
    execute format('grant usage on schema %I to trevando_definer', v_schema);
    execute format('grant execute on all functions in schema %I to trevando_definer', v_schema);
    execute format('grant usage, select, update on all sequences in schema %I to trevando_definer', v_schema);
    execute format('grant select, insert, update, delete, truncate on all tables in schema %I to trevando_definer',
                   v_schema);
    execute format('alter default privileges in schema %I grant execute on functions to trevando_definer',
                   v_schema);
    execute format('alter default privileges in schema %I grant usage, select, update on sequences '
                   'to trevando_definer', v_schema);
    execute format('alter default privileges in schema %I grant select, insert, update, delete, truncate '
                   'on tables to trevando_definer', v_schema);
  end loop;
end;
$$;
revoke all on function public.trevando_definer_grants() from public;
select public.trevando_definer_grants();

-- Hands a SECURITY DEFINER function of the project's schemas (in public: its exposed functions,
-- named *_vN) to trevando_definer.
create function public.trevando_definer_own(p_function oid) returns void
language plpgsql
set search_path = pg_catalog, pg_temp
as $$
begin
  if exists (select 1 from pg_proc p join pg_namespace n on n.oid = p.pronamespace
             where p.oid = p_function and p.prosecdef
               and (n.nspname in ('ardisto', 'auth', 'storage', 'gateway', 'trevando_test', 'trevando_seed')
                    or (n.nspname = 'public' and p.proname ~ '_v[0-9]+$'))
               and p.proowner <> 'trevando_definer'::regrole) then
    execute format('alter function %s owner to trevando_definer', p_function::regprocedure);
  end if;
end;
$$;
revoke all on function public.trevando_definer_own(oid) from public;

select public.trevando_definer_own(oid) from pg_proc where prosecdef;

-- Functions created by later migrations: handed over as they are created, and the schemas created
-- later (the gateway's) granted.
create function public.trevando_definer_on_ddl() returns event_trigger
language plpgsql
set search_path = pg_catalog, pg_temp
as $$
declare
  v record;
begin
  for v in select * from pg_event_trigger_ddl_commands() loop
    if v.command_tag = 'CREATE SCHEMA' then
      perform public.trevando_definer_grants();
    elsif v.object_type = 'function' then
      perform public.trevando_definer_own(v.objid);
    end if;
  end loop;
end;
$$;
revoke all on function public.trevando_definer_on_ddl() from public;
create event trigger trevando_definer_owner on ddl_command_end
  when tag in ('CREATE FUNCTION', 'ALTER FUNCTION', 'CREATE SCHEMA')
  execute function public.trevando_definer_on_ddl();
