-- Demo data of a new cluster (pg-cluster start without --no-seed). The accounts' password comes
-- from the environment variable TREVANDO_DEMO_PASSWORD, which pg-cluster sets from the file
-- demo-password of the cluster directory.
\getenv demo_password TREVANDO_DEMO_PASSWORD
select trevando_seed.load_demo(ardisto.trevando_now(), :'demo_password');
