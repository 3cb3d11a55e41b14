-- The demo account's own schema: the table ORDERS and the tables that become its files
-- (CUSTOMERS, PRODUCTS, AUDIT), with their rows. Loaded in SQLite's dialect by "qbxadmin demo"
-- before the storage tables of the association and the multivalued column exist.

CREATE TABLE ORDERS(ID INTEGER PRIMARY KEY, CUSTOMER_ID INTEGER, ORDER_DATE DATE, NOTE VARCHAR(40));
CREATE TABLE CUSTOMERS(ID INTEGER PRIMARY KEY, NAME VARCHAR(40) NOT NULL, CITY VARCHAR(30), SINCE DATE);
CREATE TABLE PRODUCTS(CODE VARCHAR(12) PRIMARY KEY, NAME VARCHAR(40) NOT NULL, UNIT_PRICE NUMERIC(10,2), STOCK INTEGER);
CREATE TABLE AUDIT(ID INTEGER PRIMARY KEY, EVENT_TIME VARCHAR(19), WHO VARCHAR(20), ACTION VARCHAR(60));

INSERT INTO CUSTOMERS(ID, NAME, CITY, SINCE) VALUES
  (1, 'Ada Albers', 'Arden', '2015-01-01'),
  (2, 'Bram Brink', 'Bellmoor', '2016-06-08'),
  (3, 'Cleo Coster', 'Calder', '2017-11-15'),
  (4, 'Dario Dekker', 'Dunmere', '2018-04-22'),
  (5, 'Edda Evers', 'Eastwick', '2019-09-01'),
  (6, 'Finn Fokker', 'Farrow', '2020-02-08'),
  (7, 'Greta Gerrits', 'Glenholm', '2021-07-15'),
  (8, 'Hugo Hoek', 'Harlow', '2022-12-22'),
  (9, 'Iris Ilgen', 'Ivybridge', '2015-05-01'),
  (10, 'Jonas Jansen', 'Jarrow', '2016-10-08'),
  (11, 'Kira Kuiper', 'Arden', '2017-03-15'),
  (12, 'Lars Lammers', 'Bellmoor', '2018-08-22'),
  (13, 'Mila Mol', 'Calder', '2019-01-01'),
  (14, 'Nils Nauta', NULL, '2020-06-08'),
  (15, 'Olga Oost', 'Eastwick', '2021-11-15'),
  (16, 'Piet Prins', 'Farrow', '2022-04-22'),
  (17, 'Quinn Quist', 'Glenholm', '2015-09-01'),
  (18, 'Rosa Roos', 'Harlow', '2016-02-08'),
  (19, 'Sven Smit', 'Ivybridge', '2017-07-15'),
  (20, 'Tess Timmer', 'Jarrow', '2018-12-22');

INSERT INTO PRODUCTS(CODE, NAME, UNIT_PRICE, STOCK) VALUES
  ('AX-100', 'Anchor bolt, pack of 10', 4.50, 82),
  ('BR-220', 'Brass hinge', 7.25, 242),
  ('CB-310', 'Cable tie, pack of 100', 3.90, 38),
  ('DR-415', 'Drill bit set', 24.00, 101),
  ('EX-520', 'Extension cord 5 m', 12.50, 166),
  ('FL-610', 'Flashlight', 15.75, 12),
  ('GL-705', 'Glue gun', 19.90, 18),
  ('HM-810', 'Hammer', 14.00, 210),
  ('IN-905', 'Insulation tape', 2.35, 137),
  ('JG-101', 'Jigsaw blades', 9.60, 24),
  ('KN-202', 'Utility knife', 6.80, 93),
  ('LV-303', 'Spirit level', 11.20, 149),
  ('MS-404', 'Measuring tape', 8.45, 14),
  ('NL-505', 'Nails, 1 kg', 5.10, 232),
  ('OL-606', 'Machine oil', 4.95, 129),
  ('PL-707', 'Pliers', 13.30, 54),
  ('RS-808', 'Rust remover', 7.70, 9),
  ('SW-909', 'Screwdriver set', 21.50, 22),
  ('TP-111', 'Tape dispenser', 10.00, 111),
  ('WR-222', 'Wrench', 16.40, 107);

INSERT INTO ORDERS(ID, CUSTOMER_ID, ORDER_DATE, NOTE) VALUES
  (101, 1, '2024-01-01', NULL),
  (102, 8, '2024-01-12', 'rush'),
  (103, 15, '2024-02-23', 'call before delivery'),
  (104, 2, '2024-02-06', 'gift wrap'),
  (105, 3, '2024-03-17', NULL),
  (106, 16, '2024-03-28', 'back order'),
  (107, 3, '2024-04-11', NULL),
  (108, 10, '2024-04-22', 'pick up'),
  (109, 5, '2024-05-05', NULL),
  (110, 4, '2024-05-16', 'invoice by mail'),
  (111, 11, '2024-06-27', NULL),
  (112, 18, '2024-06-10', 'rush'),
  (113, 2, '2024-07-21', 'call before delivery'),
  (114, 12, '2024-07-04', 'gift wrap'),
  (115, 19, '2024-08-15', NULL),
  (116, 6, '2024-08-26', 'back order'),
  (117, 4, '2024-09-09', NULL),
  (118, 20, '2024-09-20', 'pick up'),
  (119, 7, '2024-10-03', NULL),
  (120, 14, '2024-10-14', 'invoice by mail');

INSERT INTO AUDIT(ID, EVENT_TIME, WHO, ACTION) VALUES
  (1, '2024-01-01 08:00:00', 'demo', 'created order 101'),
  (2, '2024-01-12 09:13:29', 'clerk', 'changed note 102'),
  (3, '2024-02-23 10:26:58', 'system', 'added line 103'),
  (4, '2024-02-06 11:39:27', 'demo', 'removed line 104'),
  (5, '2024-03-17 12:52:56', 'clerk', 'new customer 105'),
  (6, '2024-03-28 13:05:25', 'system', 'price change 106'),
  (7, '2024-04-11 14:18:54', 'demo', 'stock count 107'),
  (8, '2024-04-22 15:31:23', 'clerk', 'created order 108'),
  (9, '2024-05-05 16:44:52', 'system', 'changed note 109'),
  (10, '2024-05-16 08:57:21', 'demo', 'added line 110'),
  (11, '2024-06-27 09:10:50', 'clerk', 'removed line 111'),
  (12, '2024-06-10 10:23:19', 'system', 'new customer 112'),
  (13, '2024-07-21 11:36:48', 'demo', 'price change 113'),
  (14, '2024-07-04 12:49:17', 'clerk', 'stock count 114'),
  (15, '2024-08-15 13:02:46', 'system', 'created order 115'),
  (16, '2024-08-26 14:15:15', 'demo', 'changed note 116'),
  (17, '2024-09-09 15:28:44', 'clerk', 'added line 117'),
  (18, '2024-09-20 16:41:13', 'system', 'removed line 118'),
  (19, '2024-10-03 08:54:42', 'demo', 'new customer 119'),
  (20, '2024-10-14 09:07:11', 'clerk', 'price change 120');
