-- Shared rules: signals, capabilities, line values, the per-order financial figures, the
-- workflow status and the delivery row of the feed.

-- Signals ---------------------------------------------------------------------------------------

create function ardisto.signal_notify() returns trigger
language plpgsql
set search_path = ardisto, pg_temp
as $$
begin
  perform pg_notify('trevando_signals', json_build_object(
    'id', new.id, 'workspace_id', new.workspace_id, 'store_id', new.store_id,
    'topic', new.topic, 'created_at', ardisto.iso(new.created_at))::text);
  -- Purge now and then; SKIP LOCKED keeps concurrent writers from waiting on each other.
  if random() < 0.02 then
    delete from ardisto.trevando_signals
    where id in (select id from ardisto.trevando_signals
                 where created_at < now() - interval '1 day'
                 for update skip locked);
  end if;
  return null;
end;
$$;

create trigger trevando_signals_notify after insert on ardisto.trevando_signals
  for each row execute function ardisto.signal_notify();

create function ardisto.signal(p_workspace uuid, p_store uuid, p_delivery uuid, p_topic text)
returns void
language sql
set search_path = ardisto, pg_temp
as $$
  insert into ardisto.trevando_signals(workspace_id, store_id, delivery_id, topic)
  values (p_workspace, p_store, p_delivery, p_topic)
$$;

-- Capabilities ----------------------------------------------------------------------------------

create type ardisto.caps as (
  has_scope boolean,
  can_assign boolean,
  can_manage boolean,
  can_supervise boolean,
  can_view_financial boolean,
  can_confirm_money boolean,
  can_confirm_stock boolean,
  can_work_as_courier boolean,
  -- the caller's active courier membership covering the store (the one a claim uses)
  courier_membership uuid
);

-- The one source of a user's rights on a store: the context read, every access check and the
-- realtime join check use it. A store not open for delivery gives no scope.
create function ardisto.trevando_caps(p_user uuid, p_store uuid) returns ardisto.caps
language plpgsql stable
set search_path = ardisto, pg_temp
as $$
declare
  v_store ardisto.stores;
  v_owner boolean;
  v_manager boolean := false;
  v_manager_cash boolean := false;
  v_supervisor boolean := false;
  v_courier uuid;
begin
  select * into v_store from ardisto.stores where id = p_store and delivery_enabled;
  if v_store.id is null or p_user is null then
    return row(false, false, false, false, false, false, false, false, null)::ardisto.caps;
  end if;
  select exists (select 1 from ardisto.workspaces
                 where id = v_store.workspace_id and owner_user_id = p_user) into v_owner;
  select coalesce(bool_or(sa.role_key = 'manager'), false),
         coalesce(bool_or(sa.role_key = 'manager' and sa.receive_cash), false),
         coalesce(bool_or(sa.role_key = 'supervisor'), false)
    into v_manager, v_manager_cash, v_supervisor
    from ardisto.staff_access sa
    join ardisto.team_members tm on tm.membership_id = sa.membership_id
   where sa.store_id = p_store and sa.active and tm.active and tm.user_id = p_user
     and tm.workspace_id = v_store.workspace_id;
  select tm.membership_id into v_courier
    from ardisto.team_members tm
   where tm.workspace_id = v_store.workspace_id and tm.team_key = 'couriers' and tm.active
     and tm.user_id = p_user
     and (tm.all_stores or exists (select 1 from ardisto.team_member_stores ts
                                   where ts.membership_id = tm.membership_id and ts.store_id = p_store))
   order by tm.created_at, tm.membership_id
   limit 1;
  return row(
    v_owner or v_manager or v_supervisor or v_courier is not null,
    v_owner,
    v_owner or v_manager,
    v_owner or v_manager or v_supervisor,
    v_owner or v_manager or v_supervisor,
    v_owner or v_manager_cash or v_supervisor,
    v_owner or v_manager,
    v_courier is not null,
    v_courier)::ardisto.caps;
end;
$$;

-- Memberships of a user in a workspace (active or not): "is it mine" and "own order" tests.
create function ardisto.user_memberships(p_user uuid, p_workspace uuid) returns uuid[]
language sql stable
set search_path = ardisto, pg_temp
as $$
  select coalesce(array_agg(membership_id), '{}')
  from ardisto.team_members where user_id = p_user and workspace_id = p_workspace
$$;

-- Raises 42501 unless the caller has a scope on store p_store of workspace p_workspace.
create function ardisto.require_scope(p_workspace uuid, p_store uuid) returns ardisto.caps
language plpgsql stable
set search_path = ardisto, pg_temp
as $$
declare
  v_caps ardisto.caps;
begin
  if auth.uid() is null then
    raise exception using errcode = '42501', message = 'not_authenticated';
  end if;
  if not exists (select 1 from ardisto.stores where id = p_store and workspace_id = p_workspace) then
    raise exception using errcode = '42501', message = 'no_scope';
  end if;
  v_caps := ardisto.trevando_caps(auth.uid(), p_store);
  if not v_caps.has_scope then
    raise exception using errcode = '42501', message = 'no_scope';
  end if;
  return v_caps;
end;
$$;

create function ardisto.require_user() returns uuid
language plpgsql stable
set search_path = ardisto, pg_temp
as $$
begin
  if auth.uid() is null then
    raise exception using errcode = '42501', message = 'not_authenticated';
  end if;
  return auth.uid();
end;
$$;

create function ardisto.require_owner(p_workspace uuid) returns uuid
language plpgsql stable
set search_path = ardisto, pg_temp
as $$
declare
  v_user uuid := ardisto.require_user();
begin
  if not exists (select 1 from ardisto.workspaces where id = p_workspace and owner_user_id = v_user) then
    raise exception using errcode = '42501', message = 'not_owner';
  end if;
  return v_user;
end;
$$;

create function ardisto.refuse(p_code text, p_message text) returns void
language plpgsql
as $$
begin
  raise exception using errcode = p_code, message = p_message;
end;
$$;

-- Names -----------------------------------------------------------------------------------------

create function ardisto.user_first_name(p_user uuid) returns text
language sql stable
set search_path = ardisto, pg_temp
as $$
  select nullif(btrim(raw_user_meta_data ->> 'first_name'), '') from auth.users where id = p_user
$$;

create function ardisto.user_display_name(p_user uuid) returns text
language sql stable
set search_path = ardisto, pg_temp
as $$
  select nullif(btrim(coalesce(btrim(raw_user_meta_data ->> 'first_name'), '') || ' '
                      || coalesce(btrim(raw_user_meta_data ->> 'last_name'), '')), '')
  from auth.users where id = p_user
$$;

-- Money -----------------------------------------------------------------------------------------

-- Value of a quantity of a line: round half up of q × unit price / 1000 (quantities are
-- milliunits, never negative here).
create function ardisto.line_value(p_milliunits bigint, p_unit_price_minor bigint) returns numeric
language sql immutable
as $$ select round(p_milliunits::numeric * p_unit_price_minor / 1000) $$;

create type ardisto.figures as (
  currency_code text,
  invoice_total numeric,
  planned numeric,
  extra numeric,
  confirmed_sales numeric,
  sale_pending numeric,
  cash_declared numeric,
  deposited numeric,
  cash_to_deposit numeric,
  uncollected numeric,
  unsold numeric,
  cancelled numeric,
  remaining numeric,
  confirmation_pending boolean
);

-- The per-order financial figures, in the order's currency.
create function ardisto.figures(p_d ardisto.deliveries) returns ardisto.figures
language sql stable
set search_path = ardisto, pg_temp
as $$
  with l as (
    select coalesce(sum(ardisto.line_value(planned_milliunits, unit_price_minor)), 0) as planned,
           coalesce(sum(ardisto.line_value(confirmed_milliunits, unit_price_minor)), 0) as confirmed,
           coalesce(sum(ardisto.line_value(greatest(delivered_milliunits - confirmed_milliunits, 0),
                                           unit_price_minor)), 0) as pending,
           coalesce(sum(ardisto.line_value(greatest(planned_milliunits - delivered_milliunits
                                                    - returned_received_milliunits, 0),
                                           unit_price_minor)), 0) as out_value,
           coalesce(sum(ardisto.line_value(planned_milliunits - delivered_milliunits,
                                           unit_price_minor)), 0) as undelivered,
           coalesce(sum(ardisto.line_value(delivered_milliunits, unit_price_minor)), 0) as delivered,
           coalesce(sum(ardisto.line_value(planned_milliunits - returned_received_milliunits,
                                           unit_price_minor)), 0) as kept,
           coalesce(sum(delivered_milliunits), 0) as delivered_quantity,
           coalesce(bool_or(confirmed_milliunits < delivered_milliunits), false) as confirmation_pending
    from ardisto.delivery_lines where delivery_id = p_d.id
  ), c as (
    select l.*, p_d.status in ('cancelled', 'returned') as closed,
           p_d.invoice_total_minor::numeric - l.planned as extra
    from l
  )
  select row(
    p_d.currency_code,
    p_d.invoice_total_minor::numeric,
    c.planned,
    c.extra,
    c.confirmed,
    c.pending,
    p_d.cash_declared_minor::numeric,
    p_d.deposited_minor::numeric,
    p_d.cash_to_deposit_minor::numeric,
    greatest(0, c.confirmed - p_d.cash_declared_minor),
    case when c.closed then 0 else c.out_value end,
    case when c.closed then c.undelivered else 0 end,
    greatest(0, case when c.closed
                     then c.delivered + case when c.delivered_quantity > 0 then c.extra else 0 end
                     else c.extra + c.kept end
                - p_d.cash_declared_minor),
    c.confirmation_pending)::ardisto.figures
  from c
$$;

create function ardisto.financial_json(f ardisto.figures) returns jsonb
language sql immutable
as $$
  select jsonb_build_object(
    'currency_code', f.currency_code,
    'invoice_total_minor', f.invoice_total::text,
    'invoice_extra_minor', f.extra::text,
    'planned_minor', f.planned::text,
    'confirmed_sales_minor', f.confirmed_sales::text,
    'sale_confirmation_pending_minor', f.sale_pending::text,
    'cash_declared_minor', f.cash_declared::text,
    'deposited_minor', f.deposited::text,
    'cash_to_deposit_minor', f.cash_to_deposit::text,
    'uncollected_sales_minor', f.uncollected::text,
    'unsold_minor', f.unsold::text,
    'cancelled_minor', f.cancelled::text,
    'remaining_minor', f.remaining::text)
$$;

-- Workflow status from the stored fields and the full figures (the client's own derivation).
create function ardisto.workflow_status(p_d ardisto.deliveries, f ardisto.figures) returns text
language sql immutable
as $$
  select case
    when p_d.status = 'in_transit' then 'assigned'
    when p_d.status in ('planned', 'assigned', 'ready_for_pickup') then
      case when p_d.has_custody then 'assigned' else 'planned' end
    when p_d.status in ('failed', 'cancelled', 'returned') then
      case when not p_d.has_custody and p_d.dispatched_at is null then 'cancelled' else 'recovery_pending' end
    when p_d.status <> 'delivered' then p_d.status
    when not f.confirmation_pending and f.confirmed_sales > 0 and f.deposited > 0
         and f.deposited >= f.confirmed_sales and f.cash_to_deposit = 0 and f.uncollected = 0
         and f.unsold = 0 and f.sale_pending = 0 then 'deposited'
    else 'delivered'
  end
$$;

-- The delivery row of the feed, as seen by a caller with the given rights.
create function ardisto.delivery_row(p_d ardisto.deliveries, p_caps ardisto.caps, p_mine uuid[],
                                     p_timezone text)
returns jsonb
language plpgsql stable
set search_path = ardisto, pg_temp
as $$
declare
  f ardisto.figures := ardisto.figures(p_d);
  v_row jsonb;
  v_is_mine boolean := coalesce(p_d.courier_member_id = any(p_mine), false);
begin
  v_row := jsonb_build_object(
    'delivery_id', p_d.id,
    'revision', p_d.revision,
    'order_id', p_d.order_id,
    'invoice_number', p_d.invoice_number,
    'status', p_d.status,
    'workflow_status', ardisto.workflow_status(p_d, f),
    'is_mine', v_is_mine,
    'has_custody', p_d.has_custody,
    'is_on_hold', p_d.is_on_hold,
    'can_claim', p_caps.courier_membership is not null and not p_d.invoice_voided
                 and not p_d.stock_binding_required
                 and p_d.status in ('planned', 'assigned', 'ready_for_pickup')
                 and not p_d.has_custody
                 and (p_d.courier_member_id is null or v_is_mine),
    'courier_member_id', p_d.courier_member_id,
    'courier_name', (select label from ardisto.team_members where membership_id = p_d.courier_member_id),
    'dispatched_at', ardisto.iso(p_d.dispatched_at),
    'delivery_confirmation_pending', f.confirmation_pending,
    'invoice_voided', p_d.invoice_voided,
    'last_activity_at', ardisto.iso(p_d.last_activity_at),
    'stock_binding_required', p_d.stock_binding_required,
    'currency_code', p_d.currency_code,
    'remaining_minor', f.remaining::text,
    'recipient', coalesce(p_d.recipient, '{}'::jsonb),
    'address', coalesce(p_d.address, '{}'::jsonb),
    'lines', (select coalesce(jsonb_agg(jsonb_build_object(
                       'order_line_id', l.id,
                       'label', l.label,
                       'planned_quantity_milliunits', l.planned_milliunits,
                       'delivered_quantity_milliunits', l.delivered_milliunits) order by l.position), '[]')
              from ardisto.delivery_lines l where l.delivery_id = p_d.id),
    'events', (select coalesce(jsonb_agg(jsonb_build_object(
                        'id', e.id,
                        'kind', e.kind,
                        'payload', e.payload,
                        'occurred_at', ardisto.iso(e.occurred_at),
                        'occurred_local', to_char(e.occurred_at at time zone p_timezone, 'DD/MM/YYYY HH24:MI'),
                        'reason', e.reason) order by e.seq), '[]')
               from ardisto.delivery_events e where e.delivery_id = p_d.id));
  if p_d.destination is not null then
    v_row := v_row || jsonb_build_object('destination', p_d.destination);
  end if;
  if p_caps.can_view_financial then
    v_row := v_row || jsonb_build_object('financial', ardisto.financial_json(f));
  end if;
  return v_row;
end;
$$;
