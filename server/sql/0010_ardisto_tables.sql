-- Tables of the delivery workspace. Derived values (workflow status, flags, the financial record)
-- are computed at read time; the only cached figures are per-line quantities and per-order cash
-- totals, rewritten from the events by every mutation (ardisto.settle).
create table ardisto.workspaces(
  id uuid primary key default gen_random_uuid(),
  name text not null,
  owner_user_id uuid not null references auth.users(id),
  default_currency char(3) not null,
  default_timezone text not null,
  created_at timestamptz not null default now()
);

create table ardisto.stores(
  id uuid primary key default gen_random_uuid(),
  workspace_id uuid not null references ardisto.workspaces(id),
  name text not null,
  currency_code char(3) not null,
  timezone text not null,
  delivery_enabled boolean not null default false,
  created_at timestamptz not null default now()
);
create index stores_workspace on ardisto.stores(workspace_id);

create table ardisto.shops(
  id uuid primary key default gen_random_uuid(),
  workspace_id uuid not null references ardisto.workspaces(id),
  name text not null,
  ardisto_store_id uuid unique references ardisto.stores(id),
  created_at timestamptz not null default now()
);

create table ardisto.team_members(
  membership_id uuid primary key default gen_random_uuid(),
  workspace_id uuid not null references ardisto.workspaces(id),
  team_key text not null check (team_key in ('couriers', 'managers', 'supervisors')),
  user_id uuid references auth.users(id),
  email text check (email = lower(email)),
  label text not null,
  avatar_url text,
  active boolean not null default true,
  all_stores boolean not null default false,
  created_at timestamptz not null default now()
);
create index team_members_user on ardisto.team_members(user_id, workspace_id);
create index team_members_email on ardisto.team_members(email);

create table ardisto.team_member_stores(
  membership_id uuid not null references ardisto.team_members(membership_id),
  store_id uuid not null references ardisto.stores(id),
  primary key (membership_id, store_id)
);
create index team_member_stores_store on ardisto.team_member_stores(store_id);

create table ardisto.staff_access(
  store_id uuid not null references ardisto.stores(id),
  membership_id uuid not null references ardisto.team_members(membership_id),
  role_key text not null check (role_key in ('manager', 'supervisor')),
  receive_cash boolean not null default false,
  active boolean not null default true,
  revision bigint not null default 1,
  updated_at timestamptz not null default now(),
  updated_by uuid references auth.users(id),
  primary key (store_id, membership_id)
);
create index staff_access_membership on ardisto.staff_access(membership_id);

create table ardisto.invitations(
  id uuid primary key default gen_random_uuid(),
  workspace_id uuid not null references ardisto.workspaces(id),
  store_id uuid not null references ardisto.stores(id),
  role_key text not null check (role_key in ('courier', 'manager', 'supervisor')),
  receive_cash boolean not null default false,
  email text not null check (email = lower(email)),
  token_sha256 bytea not null unique,
  status text not null default 'active' check (status in ('active', 'accepted', 'revoked')),
  expires_at timestamptz not null,
  created_by uuid references auth.users(id),
  created_at timestamptz not null default now(),
  accepted_by uuid references auth.users(id),
  accepted_at timestamptz
);
create index invitations_store on ardisto.invitations(store_id, created_at desc);
create index invitations_email on ardisto.invitations(email);

create table ardisto.invitation_sends(
  send_id uuid primary key,
  invitation_id uuid not null references ardisto.invitations(id),
  sent_by uuid references auth.users(id),
  answer jsonb not null,
  created_at timestamptz not null default now()
);
create index invitation_sends_invitation on ardisto.invitation_sends(invitation_id, created_at);

create table ardisto.deliveries(
  id uuid primary key default gen_random_uuid(),
  workspace_id uuid not null references ardisto.workspaces(id),
  store_id uuid not null references ardisto.stores(id),
  order_id text not null,
  invoice_number text,
  currency_code char(3) not null,
  invoice_total_minor bigint not null check (invoice_total_minor >= 0),
  status text not null default 'planned' check (status in
    ('planned', 'assigned', 'ready_for_pickup', 'in_transit', 'partially_delivered', 'delivered',
     'failed', 'cancelled', 'returned')),
  courier_member_id uuid references ardisto.team_members(membership_id),
  has_custody boolean not null default false,
  is_on_hold boolean not null default false,
  deferred_until timestamptz,
  dispatched_at timestamptz,
  invoice_voided boolean not null default false,
  stock_binding_required boolean not null default false,
  revision bigint not null default 1,
  recipient jsonb,
  address jsonb,
  destination jsonb,
  -- Cached from the events by ardisto.settle.
  cash_declared_minor bigint not null default 0,
  deposited_minor bigint not null default 0,
  cash_to_deposit_minor bigint not null default 0,
  -- Set once the order's cancellation / first sale is in the ledger (never booked twice).
  cancel_booked boolean not null default false,
  sale_booked boolean not null default false,
  created_at timestamptz not null default now(),
  last_activity_at timestamptz not null default now()
);
create index deliveries_feed on ardisto.deliveries(store_id, created_at desc, id desc);
create index deliveries_courier on ardisto.deliveries(courier_member_id);

create table ardisto.delivery_lines(
  id uuid primary key default gen_random_uuid(),
  delivery_id uuid not null references ardisto.deliveries(id),
  position integer not null,
  label text not null,
  unit_price_minor bigint not null check (unit_price_minor >= 0),
  planned_milliunits bigint not null check (planned_milliunits >= 0),
  -- D: cumulative quantity the courier declared delivered.
  delivered_milliunits bigint not null default 0,
  -- C: largest quantity confirmed by a manager.
  confirmed_milliunits bigint not null default 0,
  -- Returns declared by the courier and received by the shop.
  returned_declared_milliunits bigint not null default 0,
  returned_received_milliunits bigint not null default 0,
  unique (delivery_id, position)
);

create table ardisto.delivery_events(
  id uuid primary key default gen_random_uuid(),
  seq bigserial unique,
  delivery_id uuid not null references ardisto.deliveries(id),
  kind text not null,
  payload jsonb not null default '{}'::jsonb,
  reason text,
  occurred_at timestamptz not null,
  actor_user_id uuid references auth.users(id),
  courier_member_id uuid references ardisto.team_members(membership_id)
);
create index delivery_events_delivery on ardisto.delivery_events(delivery_id, seq);

create table ardisto.ledger(
  id bigserial primary key,
  store_id uuid not null references ardisto.stores(id),
  delivery_id uuid not null references ardisto.deliveries(id),
  event_id uuid not null references ardisto.delivery_events(id),
  occurred_at timestamptz not null,
  business_day date not null,
  currency_code char(3) not null,
  courier_member_id uuid references ardisto.team_members(membership_id),
  key text not null check (key in ('sold', 'sold_orders', 'cash_declared', 'deposited', 'cancelled',
                                    'cancelled_orders')),
  amount bigint not null
);
create index ledger_store_day on ardisto.ledger(store_id, business_day);
create index ledger_delivery on ardisto.ledger(delivery_id);

create table ardisto.mutation_keys(
  k text primary key,
  user_id uuid not null references auth.users(id),
  rpc text not null,
  params jsonb not null,
  delivery_id uuid references ardisto.deliveries(id),
  result jsonb not null,
  created_at timestamptz not null default now()
);

create table ardisto.waiting_invoices(
  id uuid primary key default gen_random_uuid(),
  workspace_id uuid not null references ardisto.workspaces(id),
  store_id uuid not null references ardisto.stores(id),
  invoice_number text,
  intake_status text not null,
  destination jsonb,
  created_at timestamptz not null default now()
);
create index waiting_invoices_store on ardisto.waiting_invoices(store_id, created_at);

create table ardisto.exchange_rates(
  currency_code char(3) primary key,
  rate_fcfa numeric not null check (rate_fcfa > 0),
  as_of date not null default current_date
);

create table ardisto.delivery_rates(
  id uuid primary key default gen_random_uuid(),
  workspace_id uuid not null references ardisto.workspaces(id),
  store_id uuid not null references ardisto.stores(id),
  label text not null,
  country_code text not null,
  city text not null,
  service_level text not null check (service_level in ('standard', 'pickup')),
  currency_code char(3) not null,
  created_at timestamptz not null default now()
);
create index delivery_rates_store on ardisto.delivery_rates(store_id, created_at);

create table ardisto.delivery_settings(
  store_id uuid primary key references ardisto.stores(id),
  rate_id uuid references ardisto.delivery_rates(id),
  enabled boolean not null default false,
  destination_mode text not null default 'auto' check (destination_mode in ('auto', 'manual')),
  revision bigint not null default 1
);

create table ardisto.handover_policies(
  workspace_id uuid primary key references ardisto.workspaces(id),
  video_required boolean not null default false,
  photo_required boolean not null default false,
  updated_at timestamptz not null default now()
);

create table ardisto.handover_proofs(
  id uuid primary key default gen_random_uuid(),
  workspace_id uuid not null references ardisto.workspaces(id),
  delivery_id uuid not null references ardisto.deliveries(id),
  object_path text not null unique,
  media_kind text not null check (media_kind in ('photo', 'video')),
  mime_type text not null,
  size_bytes bigint not null,
  duration_ms bigint,
  uploaded_by uuid references auth.users(id),
  testimonial_consent boolean not null default false,
  consent_note text,
  created_at timestamptz not null default now()
);
create index handover_proofs_delivery on ardisto.handover_proofs(delivery_id, created_at);

-- Change notices for realtime subscribers. The trigger (0020) forwards each insert with
-- pg_notify; rows older than a day are purged as new ones arrive.
create table ardisto.trevando_signals(
  id bigserial primary key,
  workspace_id uuid not null,
  store_id uuid not null,
  delivery_id uuid,
  topic text not null,
  created_at timestamptz not null default now()
);
create index trevando_signals_created on ardisto.trevando_signals(created_at);

-- The gateway reads signals as the subscriber's role when it builds a change event.
grant select on ardisto.trevando_signals to service_role;
