-- Bounds on courier declarations: what a deferral may carry, how many declarations may wait on
-- one order, and cash totals that stay within their range however long an order's history is.

select t.login('jean.courier@example.test');
set role authenticated;

-- A deferral's data is shown to every reader of the shop's feed: only a small object is stored.
do $$
declare
  w uuid := t.w('Maison Ekwa');
  d uuid := t.d('AKW-1006');
  c record;
  n integer := 0;
  deep text := repeat('[', 1020) || repeat(']', 1020);
begin
  for c in
    select * from (values
      ('{}', null, 'empty object'),
      ('{"note": "client absent", "n": 2}', null, 'small flat object'),
      ('{"a": {"b": {"c": {}}}}', null, 'four levels'),
      ('{"a": {"b": {"c": {"d": {}}}}}', '22023', 'five levels'),
      ('{"a": [[[[1]]]]}', '22023', 'five levels through arrays'),
      ('{"a": ' || deep || '}', '22023', 'nesting the client cannot read'),
      ('{"a": "' || repeat('x', 2100) || '"}', '22023', 'over 2 KiB'),
      ('[]', '22023', 'not an object')) v(data, state, what)
  loop
    n := n + 1;
    if c.state is null then
      perform ardisto.trevando_command_v1(w, d, t.rev('AKW-1006'), 'defer-shape-' || n, 'defer',
                                          c.data::jsonb, 'Client absent');
    else
      perform t.fails(format('select ardisto.trevando_command_v1(%L, %L, %s, %L, %L, %L, %L)', w, d,
                             t.rev('AKW-1006'), 'defer-shape-' || n, 'defer', c.data, 'Client absent'),
                      c.state, 'defer with ' || c.what);
    end if;
  end loop;
  perform t.eq(t.count_events('AKW-1006', 'defer'), 3::bigint, 'only the small deferrals are stored');
  perform t.ok(octet_length(t.row('AKW-1006')::text) < 20000, 'the feed row stays small');
end
$$;

-- At most 64 declarations wait on one order; the 65th of any kind is a state refusal.
do $$
declare
  w uuid := t.w('Maison Ekwa');
  d uuid := t.d('AKW-1006');
  i integer;
  state text;
  message text;
begin
  for i in 4..64 loop
    perform ardisto.trevando_command_v1(w, d, t.rev('AKW-1006'), 'defer-many-' || i, 'defer', '{}',
                                        'Client absent');
  end loop;
  begin
    perform ardisto.trevando_command_v1(w, d, t.rev('AKW-1006'), 'defer-65', 'defer', '{}', 'Client absent');
  exception when others then
    state := sqlstate;
    message := sqlerrm;
  end;
  perform t.eq(state, 'P0001', '65th pending declaration');
  perform t.eq(message, 'too_many_pending_declarations', 'refusal message');
  perform t.fails(format('select ardisto.trevando_command_v1(%L, %L, %s, %L, %L, %L, %L)', w, d,
                         t.rev('AKW-1006'), 'cash-65', 'cash_declared',
                         '{"amount_minor": 1000, "currency_code": "XAF"}', 'Encaissé'),
                  'P0001', 'cash declaration past the cap');
  perform t.eq(t.count_events('AKW-1006', 'defer'), 64::bigint, 'the cap holds');
end
$$;

-- A confirmed deferral no longer waits: room for one more.
select t.login('samuel.manager@example.test');
do $$
begin
  perform ardisto.trevando_hold_v1(t.w('Maison Ekwa'), t.d('AKW-1006'), t.rev('AKW-1006'), 'hold-one',
                                   'defer_confirmed', t.event('AKW-1006', 'defer'), null, 'Accord');
end
$$;
select t.login('jean.courier@example.test');
do $$
begin
  perform ardisto.trevando_command_v1(t.w('Maison Ekwa'), t.d('AKW-1006'), t.rev('AKW-1006'), 'defer-room',
                                      'defer', '{}', 'Client absent');
  perform t.eq(t.count_events('AKW-1006', 'defer'), 65::bigint, 'room after a confirmation');
end
$$;

-- A long settled history: 1 023 cash declarations of the largest amount, each fully received.
-- The next declaration still fits the order's totals; the one after would leave their range and
-- is a malformed amount, not an arithmetic failure the client cannot classify.
reset role;
do $$
declare
  d ardisto.deliveries := t.delivery('BST-2002');
  e uuid;
  i integer;
begin
  for i in 1..1023 loop
    e := ardisto.add_event(d.id, 'cash_declared', '{"amount_minor": 9007199254740991, "currency_code": "XAF"}',
                           'Encaissé', ardisto.trevando_now(), t.uid('jean.courier@example.test'),
                           d.courier_member_id);
    perform ardisto.add_event(d.id, 'cash_received',
                              jsonb_build_object('declaration_id', e, 'amount_minor', 9007199254740991,
                                                 'currency_code', 'XAF'),
                              'Reçu', ardisto.trevando_now(), t.uid('samuel.manager@example.test'),
                              d.courier_member_id);
  end loop;
  perform ardisto.settle(d.id, e, ardisto.trevando_now(), d.courier_member_id);
end
$$;
set role authenticated;
do $$
declare
  w uuid := t.dw('BST-2002');
  d uuid := t.d('BST-2002');
  cash text := '{"amount_minor": 9007199254740991, "currency_code": "XAF"}';
begin
  perform ardisto.trevando_command_v1(w, d, t.rev('BST-2002'), 'cash-1024', 'cash_declared', cash::jsonb,
                                      'Encaissé');
  perform t.eq((t.delivery('BST-2002')).cash_to_deposit_minor, 9007199254740991::bigint,
               'only the last declaration is outstanding');
  perform t.eq((t.delivery('BST-2002')).cash_declared_minor, 1024 * 9007199254740991::bigint,
               'declared total over 1 024 declarations');
  perform t.fails(format('select ardisto.trevando_command_v1(%L, %L, %s, %L, %L, %L, %L)', w, d,
                         t.rev('BST-2002'), 'cash-1025', 'cash_declared', cash, 'Encaissé'),
                  '22023', 'declaration that would carry the total past its range');
end
$$;
