-- Helpers of the gateway itself (schema `gateway`, never exposed through the RPC endpoint).

create schema if not exists gateway;
grant usage on schema gateway to authenticated, service_role;

-- The account of an address, if any: whether a one-time code signs in or confirms, and whether a
-- recovery code is due. Read by the auth endpoints as service_role.
create function gateway.auth_user_state(p_email text)
returns table(user_id uuid, confirmed boolean)
language sql stable security definer
set search_path = auth, pg_temp
as $$
  select id, email_confirmed_at is not null from auth.users where email = lower(btrim(p_email))
$$;
grant execute on function gateway.auth_user_state(text) to service_role;

-- Realtime join and delivery check, run as the subscriber (role authenticated, the subscriber's
-- claims): true when the caller has a scope on the store.
create function gateway.realtime_can_subscribe(p_store uuid) returns boolean
language sql stable security definer
set search_path = ardisto, pg_temp
as $$
  select auth.uid() is not null and coalesce((ardisto.trevando_caps(auth.uid(), p_store)).has_scope, false)
$$;
grant execute on function gateway.realtime_can_subscribe(uuid) to authenticated;
