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

-- Refusals with the SQLSTATEs the client classifies (see 0040 for the full list).
create function ardisto.bad_param(p_message text) returns void
language plpgsql as $$ begin raise exception using errcode = '22023', message = p_message; end; $$;

create function ardisto.refused(p_message text) returns void
language plpgsql as $$ begin raise exception using errcode = 'P0001', message = p_message; end; $$;

create function ardisto.forbidden(p_message text) returns void
language plpgsql as $$ begin raise exception using errcode = '42501', message = p_message; end; $$;

-- Active courier memberships covering a store (linked or still waiting for their account).
-- Plain SQL so that it is inlined where it is used.
create function ardisto.store_couriers(p_store uuid)
returns setof ardisto.team_members
language sql stable
as $$
  select tm.* from ardisto.team_members tm
  join ardisto.stores st on st.id = p_store and st.workspace_id = tm.workspace_id
  where tm.team_key = 'couriers' and tm.active
    and (tm.all_stores or exists (select 1 from ardisto.team_member_stores ts
                                  where ts.membership_id = tm.membership_id and ts.store_id = p_store))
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
  select membership_id into v_courier
    from ardisto.store_couriers(p_store)
   where user_id = p_user
   order by created_at, membership_id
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
    perform ardisto.forbidden('not_authenticated');
  end if;
  if not exists (select 1 from ardisto.stores where id = p_store and workspace_id = p_workspace) then
    perform ardisto.forbidden('no_scope');
  end if;
  v_caps := ardisto.trevando_caps(auth.uid(), p_store);
  if not v_caps.has_scope then
    perform ardisto.forbidden('no_scope');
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
    perform ardisto.forbidden('not_authenticated');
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
    perform ardisto.forbidden('not_owner');
  end if;
  return v_user;
end;
$$;


-- Sum of the cash received for a cash declaration.
create function ardisto.cash_received_for(p_declaration ardisto.delivery_events) returns numeric
language plpgsql stable
set search_path = ardisto, pg_temp
as $$
begin
  return coalesce((select sum((payload ->> 'amount_minor')::numeric) from ardisto.delivery_events
                   where delivery_id = p_declaration.delivery_id and kind = 'cash_received'
                     and payload ->> 'declaration_id' = p_declaration.id::text), 0);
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

-- Per-order sums over the lines (values of planned, confirmed, pending, ... quantities).
create type ardisto.line_sums as (
  planned numeric,
  confirmed numeric,
  pending numeric,
  out_value numeric,
  undelivered numeric,
  delivered numeric,
  kept numeric,
  delivered_quantity numeric,
  confirmation_pending boolean
);

-- The sums of one order. Plain SQL without SET clause so that the planner inlines it as a
-- lateral subquery (one index scan per order) wherever it is joined.
create function ardisto.line_sums_of(p_delivery uuid) returns setof ardisto.line_sums
language sql stable
as $$
  select sum(ardisto.line_value(planned_milliunits, unit_price_minor)),
         sum(ardisto.line_value(confirmed_milliunits, unit_price_minor)),
         sum(ardisto.line_value(greatest(delivered_milliunits - confirmed_milliunits, 0), unit_price_minor)),
         sum(ardisto.line_value(greatest(planned_milliunits - delivered_milliunits - returned_received_milliunits, 0),
                                unit_price_minor)),
         sum(ardisto.line_value(planned_milliunits - delivered_milliunits, unit_price_minor)),
         sum(ardisto.line_value(delivered_milliunits, unit_price_minor)),
         sum(ardisto.line_value(planned_milliunits - returned_received_milliunits, unit_price_minor)),
         sum(delivered_milliunits)::numeric,
         bool_or(confirmed_milliunits < delivered_milliunits)
  from ardisto.delivery_lines where delivery_id = p_delivery
$$;

-- The per-order financial figures, in the order's currency, from the order and its line sums
-- (null sums: an order without lines). A single-row SQL set function, so that joined laterally
-- it is inlined into the caller's plan.
create function ardisto.figures_of(p_d ardisto.deliveries, s ardisto.line_sums) returns setof ardisto.figures
language sql immutable
as $$
  select p_d.currency_code::text,
         p_d.invoice_total_minor::numeric,
         coalesce(s.planned, 0),
         p_d.invoice_total_minor - coalesce(s.planned, 0),
         coalesce(s.confirmed, 0),
         coalesce(s.pending, 0),
         p_d.cash_declared_minor::numeric,
         p_d.deposited_minor::numeric,
         p_d.cash_to_deposit_minor::numeric,
         greatest(0, coalesce(s.confirmed, 0) - p_d.cash_declared_minor),
         case when p_d.status in ('cancelled', 'returned') then 0 else coalesce(s.out_value, 0) end,
         case when p_d.status in ('cancelled', 'returned') then coalesce(s.undelivered, 0) else 0 end,
         greatest(0, case when p_d.status in ('cancelled', 'returned')
                          then coalesce(s.delivered, 0)
                               + case when coalesce(s.delivered_quantity, 0) > 0
                                      then p_d.invoice_total_minor - coalesce(s.planned, 0) else 0 end
                          else p_d.invoice_total_minor - coalesce(s.planned, 0) + coalesce(s.kept, 0) end
                     - p_d.cash_declared_minor),
         coalesce(s.confirmation_pending, false)
$$;

create function ardisto.figures(p_d ardisto.deliveries) returns ardisto.figures
language plpgsql stable
set search_path = ardisto, pg_temp
as $$
begin
  return (select f from ardisto.line_sums_of(p_d.id) ls, ardisto.figures_of(p_d, ls) f);
end;
$$;

-- The financial record of an order (decimal strings). Scalar arguments, each used once, so that
-- the planner inlines it into the feed's query.
create function ardisto.financial_json(p_currency text, p_total numeric, p_extra numeric, p_planned numeric,
                                       p_confirmed numeric, p_pending numeric, p_declared numeric,
                                       p_deposited numeric, p_to_deposit numeric, p_uncollected numeric,
                                       p_unsold numeric, p_cancelled numeric, p_remaining numeric)
returns jsonb
language sql immutable
as $$
  select jsonb_build_object(
    'currency_code', p_currency,
    'invoice_total_minor', p_total::text,
    'invoice_extra_minor', p_extra::text,
    'planned_minor', p_planned::text,
    'confirmed_sales_minor', p_confirmed::text,
    'sale_confirmation_pending_minor', p_pending::text,
    'cash_declared_minor', p_declared::text,
    'deposited_minor', p_deposited::text,
    'cash_to_deposit_minor', p_to_deposit::text,
    'uncollected_sales_minor', p_uncollected::text,
    'unsold_minor', p_unsold::text,
    'cancelled_minor', p_cancelled::text,
    'remaining_minor', p_remaining::text)
$$;

-- Workflow status from the stored fields and the figures (the client's own derivation). Plain
-- SQL on scalars so that it is inlined into the feed's query.
create function ardisto.workflow_status(p_status text, p_custody boolean, p_dispatched_at timestamptz,
                                        p_confirmation_pending boolean, p_confirmed numeric, p_deposited numeric,
                                        p_to_deposit numeric, p_uncollected numeric, p_unsold numeric,
                                        p_sale_pending numeric)
returns text
language sql immutable
as $$
  select case
    when p_status = 'in_transit' then 'assigned'
    when p_status in ('planned', 'assigned', 'ready_for_pickup') then
      case when p_custody then 'assigned' else 'planned' end
    when p_status in ('failed', 'cancelled', 'returned') then
      case when not p_custody and p_dispatched_at is null then 'cancelled' else 'recovery_pending' end
    when p_status <> 'delivered' then p_status
    when not p_confirmation_pending and p_confirmed > 0 and p_deposited > 0 and p_deposited >= p_confirmed
         and p_to_deposit = 0 and p_uncollected = 0 and p_unsold = 0 and p_sale_pending = 0 then 'deposited'
    else 'delivered'
  end
$$;
