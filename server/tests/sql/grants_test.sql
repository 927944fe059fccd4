-- Who may execute what: users reach exactly the workspace functions, signed-out callers only
-- the password guard, and every exposed function runs with its owner's rights and a fixed path.
do $$
declare
  v_names text[];
begin
  select array_agg(p.proname order by p.proname) into v_names
  from pg_proc p join pg_namespace n on n.oid = p.pronamespace
  where n.nspname = 'ardisto' and has_function_privilege('authenticated', p.oid, 'execute');
  perform t.eq(cardinality(v_names), 34, 'functions users may call in ardisto: ' || array_to_string(v_names, ', '));
  perform t.ok(v_names <@ (select array_agg(proname::text) from pg_proc where proname like 'trevando\_%\_v_'),
               'only trevando_* functions are exposed: ' || array_to_string(v_names, ', '));

  select array_agg(n.nspname || '.' || p.proname order by 1) into v_names
  from pg_proc p join pg_namespace n on n.oid = p.pronamespace
  where n.nspname in ('ardisto', 'public', 'storage', 'trevando_test', 'trevando_seed')
    and has_function_privilege('anon', p.oid, 'execute');
  perform t.eq(v_names, array['public.member_password_creation_guard_v1'], 'functions signed-out callers may call');

  select array_agg(n.nspname || '.' || p.proname order by 1) into v_names
  from pg_proc p join pg_namespace n on n.oid = p.pronamespace
  where n.nspname in ('ardisto', 'public')
    and (p.proname like 'trevando\_%\_v_' or p.proname = 'member_password_creation_guard_v1')
    and (not p.prosecdef or not coalesce(p.proconfig, '{}') @> array['search_path=ardisto, pg_temp']);
  perform t.eq(v_names, null, 'exposed functions without definer rights or fixed path');

  select array_agg(n.nspname || '.' || p.proname order by 1) into v_names
  from pg_proc p join pg_namespace n on n.oid = p.pronamespace
  where n.nspname in ('trevando_test', 'trevando_seed', 'auth', 'storage')
    and has_function_privilege('authenticated', p.oid, 'execute')
    and p.proname not in ('uid', 'role', 'email', 'jwt');
  perform t.eq(v_names, null, 'internal functions users may call');

  select array_agg(c.relname order by 1) into v_names
  from pg_class c join pg_namespace n on n.oid = c.relnamespace
  where n.nspname in ('ardisto', 'auth', 'storage', 'public') and c.relkind in ('r', 'v')
    and (has_table_privilege('authenticated', c.oid, 'select') or has_table_privilege('anon', c.oid, 'select'));
  perform t.eq(v_names, null, 'tables users may read directly');

  -- Definer rights are those of a role that cannot log in and is no superuser, never the
  -- superuser's who ran the migrations.
  select array_agg(n.nspname || '.' || p.proname order by 1) into v_names
  from pg_proc p join pg_namespace n on n.oid = p.pronamespace join pg_roles r on r.oid = p.proowner
  where p.prosecdef
    and (n.nspname in ('ardisto', 'auth', 'storage', 'gateway', 'trevando_test')
         or (n.nspname = 'public' and p.proname ~ '_v[0-9]+$'))
    and (r.rolname <> 'trevando_definer' or r.rolsuper or r.rolcanlogin);
  perform t.eq(v_names, null, 'definer functions not owned by the definer role');
  perform t.eq((select rolsuper or rolcanlogin or rolcreaterole or rolcreatedb or rolbypassrls
                from pg_roles where rolname = 'trevando_definer'), false, 'the definer role holds no power');
  perform t.eq((select count(*) from pg_class c join pg_roles r on r.oid = c.relowner
                where r.rolname = 'trevando_definer'), 0::bigint, 'the definer role owns no table');
end
$$;

-- A function created after the migrations above is handed over as it is created.
create function ardisto.later_definer() returns int language sql security definer
set search_path = ardisto, pg_temp as $$ select 1 $$;
do $$
begin
  perform t.eq((select proowner::regrole::text from pg_proc where proname = 'later_definer'), 'trevando_definer',
               'owner of a definer function created later');
end
$$;
