-- Speed of the order feed. About half of a page's time went into planning its query again on every
-- call (custom plans), and the financial record went through a separate function call per row
-- because the planner could not inline it.

-- jsonb_build_object is stable, so a function built on it must not claim to be immutable: declared
-- immutable, the planner refused to inline it and ran it as a separate function call per row.
alter function ardisto.financial_json(text, numeric, numeric, numeric, numeric, numeric, numeric, numeric,
                                      numeric, numeric, numeric, numeric, numeric) stable;

-- Same answer as before (rows, keys, values and order); only the way the page is found and
-- planned changed.
create or replace function ardisto.feed_page(p_workspace uuid, p_store uuid, p_after uuid, p_size integer)
returns jsonb
language plpgsql stable
set search_path = ardisto, pg_temp
-- The page query is large (inlined helpers, three lateral joins): replanning it for every call
-- cost more than running it, and its generic plan is as good as a custom one.
set plan_cache_mode = force_generic_plan
as $$
declare
  v_caps ardisto.caps := ardisto.require_scope(p_workspace, p_store);
  v_mine uuid[] := ardisto.user_memberships(auth.uid(), p_workspace);
  v_timezone text;
  v_after_at timestamptz;
  v_page uuid[];
begin
  select timezone into v_timezone from ardisto.stores where id = p_store;
  if p_after is not null then
    select created_at into v_after_at from ardisto.deliveries where id = p_after and store_id = p_store;
    if v_after_at is null then
      perform ardisto.bad_param('unknown_after_id');
    end if;
  end if;
  -- The page's ids first: two plain index-only scans, each with its own simple plan (one query
  -- with "p_after is null or ..." could not use the index for the cursor under a generic plan).
  if p_after is null then
    select array_agg(id) into v_page
      from (select id from ardisto.deliveries where store_id = p_store
            order by created_at desc, id desc limit p_size) x;
  else
    select array_agg(id) into v_page
      from (select id from ardisto.deliveries
            where store_id = p_store and (created_at, id) < (v_after_at, p_after)
            order by created_at desc, id desc limit p_size) x;
  end if;
  -- One plan for the page: the row is built in the query, with lines, events and figures joined
  -- per order through their indexes (helpers used here are inlined by the planner).
  return (
    select coalesce(jsonb_agg(
             jsonb_build_object(
               'delivery_id', d.id,
               'revision', d.revision,
               'order_id', d.order_id,
               'invoice_number', d.invoice_number,
               'status', d.status,
               'workflow_status', ardisto.workflow_status(d.status, d.has_custody, d.dispatched_at,
                                                          f.confirmation_pending, f.confirmed_sales, f.deposited,
                                                          f.cash_to_deposit, f.uncollected, f.unsold, f.sale_pending),
               'is_mine', coalesce(d.courier_member_id = any(v_mine), false),
               'has_custody', d.has_custody,
               'is_on_hold', d.is_on_hold,
               'can_claim', v_caps.courier_membership is not null and not d.invoice_voided
                            and not d.stock_binding_required
                            and d.status in ('planned', 'assigned', 'ready_for_pickup')
                            and not d.has_custody
                            and (d.courier_member_id is null or d.courier_member_id = any(v_mine)),
               'courier_member_id', d.courier_member_id,
               'courier_name', tm.label,
               'dispatched_at', ardisto.iso(d.dispatched_at),
               'delivery_confirmation_pending', f.confirmation_pending,
               'invoice_voided', d.invoice_voided,
               'last_activity_at', ardisto.iso(d.last_activity_at),
               'stock_binding_required', d.stock_binding_required,
               'currency_code', d.currency_code,
               'remaining_minor', f.remaining::text,
               'recipient', coalesce(d.recipient, '{}'::jsonb),
               'address', coalesce(d.address, '{}'::jsonb),
               'lines', coalesce(lj.lines, '[]'::jsonb),
               'events', coalesce(ej.events, '[]'::jsonb))
             || case when d.destination is null then '{}'::jsonb
                     else jsonb_build_object('destination', d.destination) end
             || case when v_caps.can_view_financial
                     then jsonb_build_object('financial', ardisto.financial_json(
                            f.currency_code, f.invoice_total, f.extra, f.planned, f.confirmed_sales, f.sale_pending,
                            f.cash_declared, f.deposited, f.cash_to_deposit, f.uncollected, f.unsold, f.cancelled,
                            f.remaining))
                     else '{}'::jsonb end
             order by d.created_at desc, d.id desc), '[]'::jsonb)
    from ardisto.deliveries d
    left join ardisto.team_members tm on tm.membership_id = d.courier_member_id
    left join lateral ardisto.line_sums_of(d.id) ls on true
    cross join lateral ardisto.figures_of(d, ls) f
    left join lateral (
      select jsonb_agg(jsonb_build_object(
               'order_line_id', l.id,
               'label', l.label,
               'planned_quantity_milliunits', l.planned_milliunits,
               'delivered_quantity_milliunits', l.delivered_milliunits) order by l.position) as lines
      from ardisto.delivery_lines l where l.delivery_id = d.id) lj on true
    left join lateral (
      select jsonb_agg(jsonb_build_object(
               'id', e.id,
               'kind', e.kind,
               'payload', e.payload,
               'occurred_at', ardisto.iso(e.occurred_at),
               'occurred_local', to_char(e.occurred_at at time zone v_timezone, 'DD/MM/YYYY HH24:MI'),
               'reason', e.reason) order by e.seq) as events
      from ardisto.delivery_events e where e.delivery_id = d.id) ej on true
    where d.id = any(v_page));
end;
$$;
