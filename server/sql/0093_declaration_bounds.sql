-- Bounds on what a courier's declarations may store and how many may wait at once.
--
-- A `defer` stored its `data` exactly as sent, and the feed hands every event's payload to everyone
-- who reads the shop: one deeply nested or huge object made every page of the feed unreadable or
-- enormous. The application only sends an empty object; a small one (serialized size and nesting
-- below) is accepted, anything else is a malformed parameter (22023).
--
-- An order also accepted declarations without end: the cash totals of an order are bigint, and
-- settle recomputed them with one sub-query per declaration (time grew as declarations x events).
-- Now at most 64 declarations may wait on an order (P0001 `too_many_pending_declarations`), a
-- cash amount whose order totals would leave bigint is refused as 22023 `invalid_amount`, and the
-- totals are computed in one grouped pass.

-- Nesting of a JSON value: scalars 0, an empty object or array 1, each enclosing level one more.
-- True when at most p_max, found level by level (no recursion, stops past p_max).
create function ardisto.json_depth_within(p_value jsonb, p_max integer) returns boolean
language plpgsql immutable
set search_path = ardisto, pg_temp
as $$
declare
  v_level jsonb[] := case when jsonb_typeof(p_value) in ('object', 'array') then array[p_value]
                          else '{}' end;
  v_depth integer := 0;
begin
  while cardinality(v_level) > 0 loop
    v_depth := v_depth + 1;
    if v_depth > p_max then
      return false;
    end if;
    select coalesce(array_agg(c.value), '{}') into v_level
      from unnest(v_level) v,
           lateral (select value from jsonb_each(case when jsonb_typeof(v) = 'object' then v else '{}' end)
                    union all
                    select value from jsonb_array_elements(case when jsonb_typeof(v) = 'array' then v
                                                                else '[]' end)) c
     where jsonb_typeof(c.value) in ('object', 'array');
  end loop;
  return true;
end;
$$;

-- Declarations of an order still waiting for their confirmation: `defer` not confirmed, `status`
-- (delivered or partially delivered) above its confirmed quantities, `cash_declared` not fully
-- received, `return_declared` not fully received.
create function ardisto.pending_declarations(p_delivery uuid) returns bigint
language sql stable
set search_path = ardisto, pg_temp
as $$
  with ev as (select * from ardisto.delivery_events where delivery_id = p_delivery),
  answered as (
    select payload ->> 'declaration_id' as declaration_id,
           sum(case when kind in ('cash_received', 'return_received')
                    then coalesce((payload ->> case kind when 'cash_received' then 'amount_minor'
                                                         else 'quantity_milliunits' end)::numeric, 0)
                    else 0 end) as received,
           bool_or(kind = 'defer_confirmed') as confirmed
      from ev where kind in ('defer_confirmed', 'cash_received', 'return_received')
     group by 1)
  select count(*)
    from ev left join answered a on a.declaration_id = ev.id::text
   where (ev.kind = 'defer' and a.confirmed is not true)
      or (ev.kind = 'cash_declared'
          and coalesce(a.received, 0) < (ev.payload ->> 'amount_minor')::numeric)
      or (ev.kind = 'return_declared'
          and coalesce(a.received, 0) < (ev.payload ->> 'quantity_milliunits')::numeric)
      or (ev.kind = 'status' and ardisto.status_declaration_pending(ev))
$$;

-- P0001 when a new declaration would exceed the number that may wait on one order.
create function ardisto.check_declaration_room(p_delivery uuid) returns void
language plpgsql stable
set search_path = ardisto, pg_temp
as $$
begin
  if ardisto.pending_declarations(p_delivery) >= 64 then
    perform ardisto.refused('too_many_pending_declarations');
  end if;
end;
$$;

-- Same totals as before, in one pass over the order's events: receipts grouped by the declaration
-- they name, joined to the declarations.
create or replace function ardisto.settle(p_delivery uuid, p_event uuid, p_at timestamptz, p_courier uuid)
returns void
language plpgsql
set search_path = ardisto, pg_temp
as $$
declare
  v_d ardisto.deliveries;
  v_all_back boolean;
begin
  update ardisto.deliveries d
     set cash_declared_minor = t.declared, deposited_minor = t.received, cash_to_deposit_minor = t.outstanding
    from (select coalesce(sum(decl.amount), 0) as declared,
                 coalesce(sum(coalesce(rec.received, 0)), 0) as received,
                 coalesce(sum(greatest(0, decl.amount - coalesce(rec.received, 0))), 0) as outstanding
          from (select e.id::text as id, (e.payload ->> 'amount_minor')::numeric as amount
                from ardisto.delivery_events e
                where e.delivery_id = p_delivery and e.kind = 'cash_declared') decl
          left join (select e.payload ->> 'declaration_id' as declaration_id,
                            sum((e.payload ->> 'amount_minor')::numeric) as received
                     from ardisto.delivery_events e
                     where e.delivery_id = p_delivery and e.kind = 'cash_received'
                     group by 1) rec on rec.declaration_id = decl.id) t
   where d.id = p_delivery;

  select * into v_d from ardisto.deliveries where id = p_delivery;
  select coalesce(bool_and(planned_milliunits - delivered_milliunits - returned_received_milliunits = 0), true)
    into v_all_back from ardisto.delivery_lines where delivery_id = p_delivery;
  if v_d.status in ('failed', 'cancelled') and v_all_back then
    perform ardisto.book_cancellation(p_delivery, p_event, p_at, p_courier);
    update ardisto.deliveries
       set status = 'returned', has_custody = false, dispatched_at = null, courier_member_id = null
     where id = p_delivery;
  elsif v_d.status = 'partially_delivered' and v_all_back then
    update ardisto.deliveries set status = 'delivered' where id = p_delivery;
  end if;
end;
$$;

-- Steps 4 to 9 of the pipeline for one operation; also used by the demo seed, which passes
-- p_check_revision false and the time of each event. Returns {delivery_id, revision, event_id}.
create or replace function ardisto.apply_mutation(p_user uuid, p_rpc text, p_w uuid, p_d uuid, p_r bigint,
                                       p_args jsonb, p_at timestamptz, p_check_revision boolean default true)
returns jsonb
language plpgsql
set search_path = ardisto, pg_temp
as $$
declare
  v_d ardisto.deliveries;
  v_caps ardisto.caps;
  v_all_mine uuid[];
  v_active_mine uuid[];
  v_order_courier boolean;
  v_custody boolean;
  v_kind text;
  v_data jsonb;
  v_reason text;
  v_declaration_id uuid;
  v_declaration ardisto.delivery_events;
  v_event uuid;
  v_courier uuid;
  v_amount bigint;
  v_quantity bigint;
  v_line ardisto.delivery_lines;
  v_item jsonb;
  v_seen uuid[] := '{}';
  v_lines jsonb := '[]';
  v_map jsonb := '{}';
  v_entered numeric := 0;
  v_some_short boolean := false;
  v_gain numeric;
  v_payload jsonb;
  v_revision bigint;
  v_m uuid;
begin
  -- 4. The order, locked; unknown or in another workspace looks the same as forbidden.
  select * into v_d from ardisto.deliveries where id = p_d and workspace_id = p_w for update;
  if v_d.id is null then
    perform ardisto.forbidden('delivery_not_found');
  end if;

  -- 5. Rights.
  v_caps := ardisto.trevando_caps(p_user, v_d.store_id);
  if not v_caps.has_scope then
    perform ardisto.forbidden('no_scope');
  end if;
  v_all_mine := ardisto.user_memberships(p_user, p_w);
  select coalesce(array_agg(membership_id), '{}') into v_active_mine
    from ardisto.team_members where user_id = p_user and workspace_id = p_w and active;
  v_order_courier := coalesce(v_d.courier_member_id = any(v_active_mine), false);
  v_custody := v_order_courier and v_d.has_custody;
  v_kind := case p_rpc
              when 'trevando_claim_v1' then 'claim'
              when 'trevando_release_v1' then 'release'
              when 'trevando_reassign_v1' then 'reassign'
              when 'trevando_cancel_at_depot_v1' then 'cancel_at_depot'
              else p_args ->> 'kind' end;
  v_data := case when jsonb_typeof(p_args -> 'data') = 'object' then p_args -> 'data' else '{}' end;
  if p_rpc = 'trevando_hold_v1' then
    if v_kind is null or v_kind not in ('defer_confirmed', 'resume') then
      perform ardisto.bad_param('unknown_kind');
    end if;
    v_declaration_id := p_args ->> 'declaration';
  elsif p_rpc = 'trevando_command_v1' then
    if v_kind is null or v_kind not in ('status', 'defer', 'delivery_confirmed', 'cash_declared',
                                        'cash_received', 'return_declared', 'return_received') then
      perform ardisto.bad_param('unknown_kind');
    end if;
    if jsonb_typeof(p_args -> 'data') is distinct from 'object' then
      perform ardisto.bad_param('invalid_data');
    end if;
    if v_kind in ('delivery_confirmed', 'cash_received', 'return_received') then
      v_declaration_id := ardisto.json_uuid(v_data -> 'declaration_id');
      if v_declaration_id is null then
        perform ardisto.bad_param('invalid_declaration_id');
      end if;
    end if;
  end if;
  if v_declaration_id is not null then
    select * into v_declaration from ardisto.delivery_events
     where id = v_declaration_id and delivery_id = v_d.id;
  end if;

  if (case v_kind
       when 'claim' then v_caps.courier_membership is not null
       when 'release' then v_order_courier or v_caps.can_manage
       when 'reassign' then v_caps.can_manage
       when 'cancel_at_depot' then v_caps.can_manage
       when 'defer_confirmed' then v_caps.can_manage
       when 'resume' then v_caps.can_manage
       when 'delivery_confirmed' then v_caps.can_manage
       when 'cash_received' then v_caps.can_confirm_money
       when 'return_received' then v_caps.can_confirm_stock
       else v_custody
     end) is not true then
    perform ardisto.forbidden('not_allowed');
  end if;
  -- Nobody confirms a declaration on his own order, nor one he made himself.
  if v_kind in ('defer_confirmed', 'delivery_confirmed', 'cash_received', 'return_received')
     and (coalesce(v_d.courier_member_id = any(v_all_mine), false)
          or v_declaration.actor_user_id = p_user) then
    perform ardisto.forbidden('own_order');
  end if;

  -- 6. Revision.
  if p_check_revision and p_r is distinct from v_d.revision then
    raise exception using errcode = '40001', message = 'stale_revision';
  end if;

  -- 7-9 per operation: parameters (22023), state (P0001), reason (22023), effects.
  if v_kind = 'claim' then
    if v_d.invoice_voided then perform ardisto.refused('invoice_voided'); end if;
    if v_d.stock_binding_required or v_d.has_custody
       or v_d.status not in ('planned', 'assigned', 'ready_for_pickup')
       or not (v_d.courier_member_id is null or v_d.courier_member_id = any(v_all_mine)) then
      perform ardisto.refused('not_claimable');
    end if;
    v_courier := coalesce(v_d.courier_member_id, v_caps.courier_membership);
    update ardisto.deliveries
       set status = 'in_transit', courier_member_id = v_courier, has_custody = true, dispatched_at = p_at
     where id = v_d.id;
    v_event := ardisto.add_event(v_d.id, 'claim', jsonb_build_object('membership_id', v_courier), null,
                                 p_at, p_user, v_courier);

  elsif v_kind = 'release' then
    if v_d.invoice_voided then perform ardisto.refused('invoice_voided'); end if;
    if v_d.courier_member_id is null
       or v_d.status not in ('planned', 'assigned', 'ready_for_pickup', 'in_transit')
       or exists (select 1 from ardisto.delivery_lines where delivery_id = v_d.id and delivered_milliunits <> 0)
       or exists (select 1 from ardisto.delivery_events
                  where delivery_id = v_d.id and kind in ('status', 'cash_declared', 'return_declared')) then
      perform ardisto.refused('not_releasable');
    end if;
    v_reason := ardisto.checked_reason(p_args ->> 'reason');
    update ardisto.deliveries
       set status = 'planned', courier_member_id = null, has_custody = false, dispatched_at = null
     where id = v_d.id;
    v_event := ardisto.add_event(v_d.id, 'reassign',
                 jsonb_build_object('membership_id', null, 'previous_membership_id', v_d.courier_member_id,
                                    'action', 'release'),
                 v_reason, p_at, p_user, v_d.courier_member_id);

  elsif v_kind = 'reassign' then
    v_m := ardisto.json_uuid(p_args -> 'm');
    if v_m is null or not exists (select 1 from ardisto.store_couriers(v_d.store_id) where membership_id = v_m) then
      raise exception using errcode = '23503', message = 'unknown_courier';
    end if;
    if v_d.invoice_voided then perform ardisto.refused('invoice_voided'); end if;
    if v_d.status in ('delivered', 'partially_delivered', 'returned', 'cancelled')
       or exists (select 1 from ardisto.delivery_lines where delivery_id = v_d.id and delivered_milliunits <> 0) then
      perform ardisto.refused('not_reassignable');
    end if;
    v_reason := ardisto.checked_reason(p_args ->> 'reason');
    update ardisto.deliveries
       set status = 'assigned', courier_member_id = v_m, has_custody = false
     where id = v_d.id;
    v_event := ardisto.add_event(v_d.id, 'reassign',
                 jsonb_build_object('membership_id', v_m, 'previous_membership_id', v_d.courier_member_id,
                                    'action', 'reassign'),
                 v_reason, p_at, p_user, v_m);

  elsif v_kind = 'cancel_at_depot' then
    if v_d.invoice_voided then perform ardisto.refused('invoice_voided'); end if;
    if v_d.has_custody or v_d.status not in ('planned', 'assigned', 'ready_for_pickup') then
      perform ardisto.refused('not_cancellable');
    end if;
    v_reason := ardisto.checked_reason(p_args ->> 'reason');
    update ardisto.deliveries
       set status = 'cancelled', courier_member_id = null, dispatched_at = null
     where id = v_d.id;
    v_event := ardisto.add_event(v_d.id, 'cancel', '{}', v_reason, p_at, p_user, v_d.courier_member_id);
    v_gain := ardisto.book_cancellation(v_d.id, v_event, p_at, v_d.courier_member_id);
    update ardisto.delivery_events
       set payload = jsonb_build_object('previous_membership_id', v_d.courier_member_id,
                                        'cancelled_minor', v_gain::bigint)
     where id = v_event;

  elsif v_kind = 'defer_confirmed' then
    if v_declaration.id is null or v_declaration.kind <> 'defer'
       or exists (select 1 from ardisto.delivery_events
                  where delivery_id = v_d.id and kind = 'defer_confirmed'
                    and payload ->> 'declaration_id' = v_declaration.id::text) then
      perform ardisto.refused('declaration_not_pending');
    end if;
    if v_d.invoice_voided then perform ardisto.refused('invoice_voided'); end if;
    v_reason := ardisto.checked_reason(p_args ->> 'reason');
    update ardisto.deliveries
       set is_on_hold = true, deferred_until = (p_args ->> 'until_at')::timestamptz
     where id = v_d.id;
    v_event := ardisto.add_event(v_d.id, 'defer_confirmed',
                 jsonb_build_object('declaration_id', v_declaration.id, 'until_at', p_args -> 'until_at'),
                 v_reason, p_at, p_user, v_declaration.courier_member_id);

  elsif v_kind = 'resume' then
    if v_d.invoice_voided then perform ardisto.refused('invoice_voided'); end if;
    if not v_d.is_on_hold then perform ardisto.refused('not_on_hold'); end if;
    v_reason := ardisto.checked_reason(p_args ->> 'reason');
    update ardisto.deliveries set is_on_hold = false, deferred_until = null where id = v_d.id;
    v_event := ardisto.add_event(v_d.id, 'resume', jsonb_build_object('declaration_id', null),
                                 v_reason, p_at, p_user, v_d.courier_member_id);

  elsif v_kind = 'status' then
    if v_data ->> 'status' is null
       or v_data ->> 'status' not in ('delivered', 'partially_delivered', 'failed', 'cancelled') then
      perform ardisto.bad_param('invalid_status');
    end if;
    if v_data ->> 'status' in ('delivered', 'partially_delivered') then
      if jsonb_typeof(v_data -> 'lines') is distinct from 'array' then
        perform ardisto.bad_param('invalid_lines');
      end if;
      -- Collect the declared quantity of every line (missing lines keep their D).
      for v_item in select value from jsonb_array_elements(v_data -> 'lines') loop
        v_line := null;
        if jsonb_typeof(v_item) = 'object' then
          select * into v_line from ardisto.delivery_lines
           where delivery_id = v_d.id and id = ardisto.json_uuid(v_item -> 'order_line_id');
        end if;
        if v_line.id is null or v_line.id = any(v_seen) then
          perform ardisto.bad_param('invalid_line');
        end if;
        v_seen := v_seen || v_line.id;
        v_quantity := ardisto.json_integer(v_item -> 'quantity_milliunits', v_line.delivered_milliunits,
                                           v_line.planned_milliunits);
        if v_quantity is null then
          perform ardisto.bad_param('invalid_quantity');
        end if;
        v_map := v_map || jsonb_build_object(v_line.id::text, v_quantity);
        v_lines := v_lines || jsonb_build_array(jsonb_build_object('order_line_id', v_line.id,
                                                                   'quantity_milliunits', v_quantity));
      end loop;
      select coalesce(sum(coalesce((v_map ->> l.id::text)::bigint, l.delivered_milliunits)
                          - l.delivered_milliunits), 0),
             coalesce(bool_or(coalesce((v_map ->> l.id::text)::bigint, l.delivered_milliunits)
                              < l.planned_milliunits), false)
        into v_entered, v_some_short
        from ardisto.delivery_lines l
       where l.delivery_id = v_d.id;
      if v_data ->> 'status' = 'delivered' and v_some_short then
        perform ardisto.bad_param('delivery_incomplete');
      end if;
      if v_data ->> 'status' = 'partially_delivered' and (v_entered <= 0 or not v_some_short) then
        perform ardisto.bad_param('partial_delivery_invalid');
      end if;
      if jsonb_typeof(v_data -> 'proof') is distinct from 'string'
         or length(btrim(v_data ->> 'proof')) not between 1 and 180 then
        perform ardisto.bad_param('invalid_proof');
      end if;
      if v_d.invoice_voided then perform ardisto.refused('invoice_voided'); end if;
      if v_d.is_on_hold then perform ardisto.refused('on_hold'); end if;
      perform ardisto.check_declaration_room(v_d.id);
      if (v_data ->> 'status' = 'delivered' and v_d.status not in ('in_transit', 'partially_delivered'))
         or (v_data ->> 'status' = 'partially_delivered' and v_d.status <> 'in_transit') then
        perform ardisto.refused('status_not_allowed');
      end if;
      v_reason := ardisto.checked_reason(p_args ->> 'reason');
      update ardisto.delivery_lines l set delivered_milliunits = (v_map ->> l.id::text)::bigint
       where l.delivery_id = v_d.id and v_map ? l.id::text;
      update ardisto.deliveries set status = v_data ->> 'status' where id = v_d.id;
      v_payload := jsonb_build_object('status', v_data ->> 'status', 'lines', v_lines,
                                      'proof', btrim(v_data ->> 'proof'));
    else
      if v_d.invoice_voided then perform ardisto.refused('invoice_voided'); end if;
      if (v_data ->> 'status' = 'failed' and v_d.status not in ('in_transit', 'partially_delivered'))
         or (v_data ->> 'status' = 'cancelled' and v_d.status <> 'failed') then
        perform ardisto.refused('status_not_allowed');
      end if;
      v_reason := ardisto.checked_reason(p_args ->> 'reason');
      update ardisto.deliveries set status = v_data ->> 'status' where id = v_d.id;
      v_payload := jsonb_build_object('status', v_data ->> 'status');
    end if;
    v_event := ardisto.add_event(v_d.id, 'status', v_payload, v_reason, p_at, p_user, v_d.courier_member_id);
    if v_data ->> 'status' = 'cancelled' then
      perform ardisto.book_cancellation(v_d.id, v_event, p_at, v_d.courier_member_id);
    end if;

  elsif v_kind = 'defer' then
    -- Stored and shown to every reader of the shop's feed: small objects only.
    if octet_length(v_data::text) > 2048 or not ardisto.json_depth_within(v_data, 4) then
      perform ardisto.bad_param('invalid_data');
    end if;
    if v_d.invoice_voided then perform ardisto.refused('invoice_voided'); end if;
    if v_d.status in ('delivered', 'returned', 'cancelled') then
      perform ardisto.refused('status_not_allowed');
    end if;
    perform ardisto.check_declaration_room(v_d.id);
    v_reason := ardisto.checked_reason(p_args ->> 'reason');
    v_event := ardisto.add_event(v_d.id, 'defer', v_data, v_reason, p_at, p_user, v_d.courier_member_id);

  elsif v_kind = 'delivery_confirmed' then
    if v_declaration.id is null or v_declaration.kind <> 'status'
       or v_declaration.payload ->> 'status' not in ('delivered', 'partially_delivered') then
      perform ardisto.refused('declaration_not_pending');
    end if;
    if jsonb_typeof(v_data -> 'lines') is distinct from 'array' then
      perform ardisto.bad_param('invalid_lines');
    end if;
    for v_item in select value from jsonb_array_elements(v_data -> 'lines') loop
      v_line := null;
      v_quantity := null;
      if jsonb_typeof(v_item) = 'object' then
        select l.* into v_line from ardisto.delivery_lines l
         where l.delivery_id = v_d.id and l.id = ardisto.json_uuid(v_item -> 'order_line_id');
        -- The declared quantity of that line in the declaration being confirmed.
        select ardisto.json_integer(dl -> 'quantity_milliunits', 0, 9007199254740991) into v_quantity
          from jsonb_array_elements(v_declaration.payload -> 'lines') dl
         where dl ->> 'order_line_id' = v_line.id::text;
      end if;
      if v_line.id is null or v_quantity is null or v_line.id = any(v_seen) then
        perform ardisto.bad_param('invalid_line');
      end if;
      v_seen := v_seen || v_line.id;
      v_amount := ardisto.json_integer(v_item -> 'quantity_milliunits', 0, v_quantity);
      if v_amount is null then
        perform ardisto.bad_param('invalid_quantity');
      end if;
      v_map := v_map || jsonb_build_object(v_line.id::text, v_amount);
      v_lines := v_lines || jsonb_build_array(jsonb_build_object('order_line_id', v_line.id,
                                                                 'quantity_milliunits', v_amount));
    end loop;
    if v_d.invoice_voided then perform ardisto.refused('invoice_voided'); end if;
    if not ardisto.status_declaration_pending(v_declaration) then
      perform ardisto.refused('declaration_not_pending');
    end if;
    v_reason := ardisto.checked_reason(p_args ->> 'reason');
    select coalesce(sum(ardisto.line_value(greatest(l.confirmed_milliunits, (v_map ->> l.id::text)::bigint),
                                           l.unit_price_minor)
                        - ardisto.line_value(l.confirmed_milliunits, l.unit_price_minor)), 0)
      into v_gain
      from ardisto.delivery_lines l where l.delivery_id = v_d.id and v_map ? l.id::text;
    update ardisto.delivery_lines l
       set confirmed_milliunits = greatest(l.confirmed_milliunits, (v_map ->> l.id::text)::bigint)
     where l.delivery_id = v_d.id and v_map ? l.id::text;
    v_event := ardisto.add_event(v_d.id, 'delivery_confirmed',
                 jsonb_build_object('declaration_id', v_declaration.id, 'lines', v_lines),
                 v_reason, p_at, p_user, v_declaration.courier_member_id);
    perform ardisto.book(v_d, v_event, p_at, v_declaration.courier_member_id, 'sold', v_gain);
    if v_gain > 0 and not v_d.sale_booked then
      perform ardisto.book(v_d, v_event, p_at, v_declaration.courier_member_id, 'sold_orders', 1);
      update ardisto.deliveries set sale_booked = true where id = v_d.id;
    end if;

  elsif v_kind in ('cash_declared', 'cash_received') then
    if v_kind = 'cash_received'
       and (v_declaration.id is null or v_declaration.kind <> 'cash_declared') then
      perform ardisto.refused('declaration_not_pending');
    end if;
    v_amount := ardisto.json_integer(v_data -> 'amount_minor', 1, 9007199254740991);
    if v_amount is null then
      perform ardisto.bad_param('invalid_amount');
    end if;
    if jsonb_typeof(v_data -> 'currency_code') is distinct from 'string'
       or v_data ->> 'currency_code' <> v_d.currency_code then
      perform ardisto.bad_param('invalid_currency');
    end if;
    -- The order's cash totals are bigint: an amount that would carry them past it is out of range.
    if (case v_kind when 'cash_declared' then v_d.cash_declared_minor else v_d.deposited_minor end)::numeric
       + v_amount > 9223372036854775807 then
      perform ardisto.bad_param('invalid_amount');
    end if;
    if v_d.invoice_voided then perform ardisto.refused('invoice_voided'); end if;
    if v_kind = 'cash_received'
       and ardisto.cash_received_for(v_declaration) >= (v_declaration.payload ->> 'amount_minor')::numeric then
      perform ardisto.refused('declaration_not_pending');
    end if;
    if v_kind = 'cash_declared' then
      perform ardisto.check_declaration_room(v_d.id);
    end if;
    v_reason := ardisto.checked_reason(p_args ->> 'reason');
    if v_kind = 'cash_declared' then
      v_event := ardisto.add_event(v_d.id, 'cash_declared',
                   jsonb_build_object('amount_minor', v_amount, 'currency_code', v_d.currency_code),
                   v_reason, p_at, p_user, v_d.courier_member_id);
      perform ardisto.book(v_d, v_event, p_at, v_d.courier_member_id, 'cash_declared', v_amount);
    else
      v_event := ardisto.add_event(v_d.id, 'cash_received',
                   jsonb_build_object('declaration_id', v_declaration.id, 'amount_minor', v_amount,
                                      'currency_code', v_d.currency_code),
                   v_reason, p_at, p_user, v_declaration.courier_member_id);
      perform ardisto.book(v_d, v_event, p_at, v_declaration.courier_member_id, 'deposited', v_amount);
    end if;

  elsif v_kind = 'return_declared' then
    select * into v_line from ardisto.delivery_lines
     where delivery_id = v_d.id and id = ardisto.json_uuid(v_data -> 'order_line_id') for update;
    if v_line.id is null then
      perform ardisto.bad_param('invalid_line');
    end if;
    v_quantity := ardisto.json_integer(v_data -> 'quantity_milliunits', 1, 9007199254740991);
    if v_quantity is null then
      perform ardisto.bad_param('invalid_quantity');
    end if;
    if v_d.invoice_voided then perform ardisto.refused('invoice_voided'); end if;
    if v_line.returned_declared_milliunits + v_quantity
       > v_line.planned_milliunits - v_line.delivered_milliunits then
      perform ardisto.refused('return_exceeds_goods_out');
    end if;
    perform ardisto.check_declaration_room(v_d.id);
    v_reason := ardisto.checked_reason(p_args ->> 'reason');
    update ardisto.delivery_lines set returned_declared_milliunits = returned_declared_milliunits + v_quantity
     where id = v_line.id;
    v_event := ardisto.add_event(v_d.id, 'return_declared',
                 jsonb_build_object('order_line_id', v_line.id, 'quantity_milliunits', v_quantity),
                 v_reason, p_at, p_user, v_d.courier_member_id);

  elsif v_kind = 'return_received' then
    if v_declaration.id is null or v_declaration.kind <> 'return_declared' then
      perform ardisto.refused('declaration_not_pending');
    end if;
    v_quantity := ardisto.json_integer(v_data -> 'quantity_milliunits', 1, 9007199254740991);
    if v_quantity is null then
      perform ardisto.bad_param('invalid_quantity');
    end if;
    if jsonb_typeof(v_data -> 'condition') is distinct from 'string'
       or v_data ->> 'condition' not in ('quarantine', 'damaged', 'sellable') then
      perform ardisto.bad_param('invalid_condition');
    end if;
    if v_d.invoice_voided then perform ardisto.refused('invoice_voided'); end if;
    if coalesce((select sum((payload ->> 'quantity_milliunits')::numeric) from ardisto.delivery_events
                 where delivery_id = v_d.id and kind = 'return_received'
                   and payload ->> 'declaration_id' = v_declaration.id::text), 0) + v_quantity
       > (v_declaration.payload ->> 'quantity_milliunits')::numeric then
      perform ardisto.refused('declaration_not_pending');
    end if;
    v_reason := ardisto.checked_reason(p_args ->> 'reason');
    update ardisto.delivery_lines
       set returned_received_milliunits = returned_received_milliunits + v_quantity
     where delivery_id = v_d.id and id::text = v_declaration.payload ->> 'order_line_id';
    v_event := ardisto.add_event(v_d.id, 'return_received',
                 jsonb_build_object('declaration_id', v_declaration.id, 'quantity_milliunits', v_quantity,
                                    'condition', v_data ->> 'condition'),
                 v_reason, p_at, p_user, v_declaration.courier_member_id);
  end if;

  perform ardisto.settle(v_d.id, v_event,
                         p_at, (select courier_member_id from ardisto.delivery_events where id = v_event));
  update ardisto.deliveries set revision = revision + 1, last_activity_at = p_at
   where id = v_d.id returning revision into v_revision;
  perform ardisto.signal(v_d.workspace_id, v_d.store_id, v_d.id, 'delivery');
  return jsonb_build_object('delivery_id', v_d.id, 'revision', v_revision, 'event_id', v_event);
end;
$$;

-- Deferrals stored before these bounds keep their place in the history without the oversized data
-- that made the shop's feed unreadable.
update ardisto.delivery_events
   set payload = '{}'::jsonb
 where kind = 'defer'
   and (octet_length(payload::text) > 2048 or not ardisto.json_depth_within(payload, 4));
