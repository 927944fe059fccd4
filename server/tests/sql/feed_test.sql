-- Paging of the order feed when many orders share one creation instant: the cursor must order
-- them by id, return each exactly once, and give the same answer on every call of a session
-- (the page query's plan is cached after the first calls).

-- 130 orders of Carthage Lac created at the same instant, plus the seed's own orders.
do $$
begin
  for i in 1 .. 130 loop
    perform ardisto.create_delivery(t.s('Carthage Lac'), 'TIE-' || i, 'TIE-' || lpad(i::text, 4, '0'), null,
                                    '[{"label":"Article","quantity_milliunits":1000,"unit_price_minor":1500}]',
                                    0, '2024-05-10T08:00:00Z');
  end loop;
end
$$;

create table t.expected as
  select array_agg(id order by created_at desc, id desc) as ids
  from ardisto.deliveries where store_id = t.s('Carthage Lac');
grant select on t.expected to authenticated;

-- The ids of every page, walking the cursor from the first page.
create function t.walk(p_workspace uuid, p_store uuid) returns uuid[]
language plpgsql
as $$
declare
  v_ids uuid[] := '{}';
  v_page jsonb;
  v_after uuid;
begin
  loop
    v_page := ardisto.trevando_feed_v2(p_workspace, p_store, v_after);
    v_ids := v_ids || array(select (r ->> 'delivery_id')::uuid from jsonb_array_elements(v_page) r);
    exit when jsonb_array_length(v_page) < 50;
    v_after := (v_page -> -1 ->> 'delivery_id')::uuid;
  end loop;
  return v_ids;
end;
$$;
grant execute on all functions in schema t to authenticated;

set role authenticated;
do $$
declare
  w uuid := t.w('Atelier Carthage');
  s uuid := t.s('Carthage Lac');
  v_expected uuid[] := (select ids from t.expected);
  v_first jsonb;
begin
  perform t.login('clarisse.owner@example.test');
  perform t.ok(cardinality(v_expected) > 130, 'seed orders and tied orders in the store');
  -- Several walks in one session: the first calls and the cached plan must agree.
  for i in 1 .. 4 loop
    perform t.eq(t.walk(w, s), v_expected, 'walk ' || i || ': every order once, newest first, ties by id desc');
  end loop;
  -- A cursor in the middle of the tied orders continues right after it.
  v_first := ardisto.trevando_feed_v2(w, s, v_expected[75]);
  perform t.eq((v_first -> 0 ->> 'delivery_id')::uuid, v_expected[76], 'page after a tied cursor');
  perform t.eq(jsonb_array_length(v_first), 50, 'full page after a tied cursor');
  perform t.ok(not exists (select 1 from jsonb_array_elements(v_first) r where not r ? 'financial'),
               'financial record sent to the owner');
  -- The last order as a cursor gives an empty page, not an error.
  perform t.eq(ardisto.trevando_feed_v2(w, s, v_expected[cardinality(v_expected)]), '[]'::jsonb,
               'page after the last order');
end
$$;
reset role;
