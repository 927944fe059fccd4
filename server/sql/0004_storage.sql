-- Schema `storage`: buckets and object metadata. The gateway keeps the bytes either in `data`
-- or on disk (then `data` is null); the handover functions read only the metadata.
create schema if not exists storage;
grant usage on schema storage to service_role;

create table storage.buckets(
  id text primary key,
  public boolean not null default false,
  file_size_limit bigint
);

create table storage.objects(
  id uuid not null unique default gen_random_uuid(),
  bucket_id text not null references storage.buckets(id),
  name text not null,
  owner uuid references auth.users(id) on delete set null,
  size bigint not null check (size >= 0),
  mime_type text not null,
  cache_control text,
  data bytea,
  created_at timestamptz not null default now(),
  primary key (bucket_id, name)
);

insert into storage.buckets(id, public, file_size_limit)
values ('trevando-handover-videos', false, 52428800);

grant select, insert, update, delete on storage.objects to service_role;
grant select on storage.buckets to service_role;
