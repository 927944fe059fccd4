-- Intake of invoices as orders, and the development helpers of schema `trevando_test`.
--
-- `trevando_test` is never exposed through the RPC endpoint (only `ardisto` and `public` are);
-- its functions are executable by `service_role` only, which the gateway uses on its loopback
-- admin port when test hooks are enabled.

-- Creates an order of a store. p_lines: [{"label", "quantity_milliunits", "unit_price_minor"}];
-- the invoice total is the sum of the line values plus p_fee_minor.
create function ardisto.create_delivery(p_store uuid, p_order_id text, p_invoice_number text, p_currency text,
                                        p_lines jsonb, p_fee_minor bigint, p_created_at timestamptz,
                                        p_recipient jsonb default null, p_address jsonb default null,
                                        p_destination jsonb default null)
returns uuid
language plpgsql
set search_path = ardisto, pg_temp
as $$
declare
  v_store ardisto.stores;
  v_id uuid;
begin
  select * into v_store from ardisto.stores where id = p_store;
  if v_store.id is null then
    perform ardisto.bad_param('unknown_store');
  end if;
  insert into ardisto.deliveries(workspace_id, store_id, order_id, invoice_number, currency_code,
                                 invoice_total_minor, recipient, address, destination, created_at,
                                 last_activity_at)
  values (v_store.workspace_id, p_store, p_order_id, p_invoice_number, coalesce(p_currency, v_store.currency_code),
          coalesce(p_fee_minor, 0)
            + coalesce((select sum(ardisto.line_value((l ->> 'quantity_milliunits')::bigint,
                                                      (l ->> 'unit_price_minor')::bigint))
                        from jsonb_array_elements(p_lines) l), 0),
          p_recipient, p_address, p_destination, p_created_at, p_created_at)
  returning id into v_id;
  insert into ardisto.delivery_lines(delivery_id, position, label, unit_price_minor, planned_milliunits)
  select v_id, ord::integer, l ->> 'label', (l ->> 'unit_price_minor')::bigint, (l ->> 'quantity_milliunits')::bigint
  from jsonb_array_elements(p_lines) with ordinality as t(l, ord);
  return v_id;
end;
$$;

create schema if not exists trevando_test;
grant usage on schema trevando_test to service_role;

create function trevando_test.freeze_clock(p_at timestamptz) returns void
language sql security definer
set search_path = ardisto, pg_temp
as $$ update ardisto.clock set frozen_at = p_at $$;

-- Another user's change: revision + 1 and, unless told otherwise, a realtime signal.
create function trevando_test.touch(p_delivery uuid, p_signal boolean default true) returns bigint
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
declare
  v_d ardisto.deliveries;
begin
  update ardisto.deliveries set revision = revision + 1, last_activity_at = ardisto.trevando_now()
   where id = p_delivery returning * into v_d;
  if v_d.id is null then
    perform ardisto.bad_param('unknown_delivery');
  end if;
  if p_signal then
    perform ardisto.signal(v_d.workspace_id, v_d.store_id, v_d.id, 'delivery');
  end if;
  return v_d.revision;
end;
$$;

create function trevando_test.void_invoice(p_delivery uuid) returns bigint
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
declare
  v_d ardisto.deliveries;
begin
  update ardisto.deliveries set invoice_voided = true, revision = revision + 1,
         last_activity_at = ardisto.trevando_now()
   where id = p_delivery returning * into v_d;
  if v_d.id is null then
    perform ardisto.bad_param('unknown_delivery');
  end if;
  perform ardisto.signal(v_d.workspace_id, v_d.store_id, v_d.id, 'delivery');
  return v_d.revision;
end;
$$;

-- n planned orders in a store (invoice numbers BULK-<n>), older than every existing order of the
-- store. With p_with_events, every second order is claimed by one of the store's linked couriers
-- and every fourth also gets a cash declaration, so feed pages carry events.
create function trevando_test.bulk_orders(p_store uuid, p_count integer, p_with_events boolean default false)
returns integer
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
declare
  v_store ardisto.stores;
  v_oldest timestamptz;
  v_base integer;
  v_couriers uuid[];
  v_courier_users uuid[];
  v_id uuid;
  v_user uuid;
begin
  select * into v_store from ardisto.stores where id = p_store;
  if v_store.id is null or p_count is null or p_count < 0 or p_count > 100000 then
    perform ardisto.bad_param('invalid_bulk_request');
  end if;
  select coalesce(min(created_at), ardisto.trevando_now()) into v_oldest
    from ardisto.deliveries where store_id = p_store;
  select count(*) into v_base from ardisto.deliveries where store_id = p_store and order_id like 'BULK-%';
  select coalesce(array_agg(membership_id order by label), '{}'), coalesce(array_agg(user_id order by label), '{}')
    into v_couriers, v_courier_users
    from ardisto.store_couriers(p_store) where user_id is not null;
  for i in 1 .. p_count loop
    v_id := ardisto.create_delivery(
      p_store, 'BULK-' || (v_base + i), 'BULK-' || lpad((v_base + i)::text, 6, '0'), v_store.currency_code,
      jsonb_build_array(
        jsonb_build_object('label', 'Article ' || (i % 17 + 1), 'quantity_milliunits', 1000 * (i % 3 + 1),
                           'unit_price_minor', 1000 * (i % 7 + 1)),
        jsonb_build_object('label', 'Accessoire', 'quantity_milliunits', 1000, 'unit_price_minor', 500)),
      0, v_oldest - make_interval(secs => v_base + i),
      jsonb_build_object('name', 'Client ' || (v_base + i), 'phone', '+237 600 00 ' || lpad((i % 100)::text, 2, '0')),
      jsonb_build_object('street_line', 'Rue ' || (i % 50 + 1), 'district', 'Centre', 'city', 'Douala',
                         'country_code', 'CM', 'instructions', ''));
    if p_with_events and cardinality(v_couriers) > 0 and i % 2 = 0 then
      v_user := v_courier_users[1 + (i / 2) % cardinality(v_couriers)];
      perform ardisto.apply_mutation(v_user, 'trevando_claim_v1', v_store.workspace_id, v_id, null, '{}',
                                     ardisto.trevando_now(), false);
      if i % 4 = 0 then
        perform ardisto.apply_mutation(v_user, 'trevando_command_v1', v_store.workspace_id, v_id, null,
          jsonb_build_object('kind', 'cash_declared', 'reason', 'Encaissé',
                             'data', jsonb_build_object('amount_minor', 1000, 'currency_code', v_store.currency_code)),
          ardisto.trevando_now(), false);
      end if;
    end if;
  end loop;
  return p_count;
end;
$$;

create function trevando_test.add_waiting_invoice(p_store uuid, p_invoice_number text, p_intake_status text,
                                                  p_destination jsonb default null)
returns uuid
language sql security definer
set search_path = ardisto, pg_temp
as $$
  insert into ardisto.waiting_invoices(workspace_id, store_id, invoice_number, intake_status, destination,
                                       created_at)
  select workspace_id, id, p_invoice_number, p_intake_status, p_destination, ardisto.trevando_now()
  from ardisto.stores where id = p_store
  returning id
$$;

create function trevando_test.outbox(p_email text) returns setof ardisto.outbox
language sql stable security definer
set search_path = ardisto, pg_temp
as $$ select * from ardisto.outbox where to_email = lower(btrim(p_email)) order by id desc $$;

grant execute on function
  trevando_test.freeze_clock(timestamptz),
  trevando_test.touch(uuid, boolean),
  trevando_test.void_invoice(uuid),
  trevando_test.bulk_orders(uuid, integer, boolean),
  trevando_test.add_waiting_invoice(uuid, text, text, jsonb),
  trevando_test.outbox(text)
  to service_role;
