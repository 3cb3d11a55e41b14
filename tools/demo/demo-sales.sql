-- The demo account's schema SALES: regions and their yearly targets. Loaded into SALES.

CREATE TABLE REGIONS(ID INTEGER PRIMARY KEY, NAME VARCHAR(30) NOT NULL, MANAGER VARCHAR(30));
CREATE TABLE TARGETS(REGION_ID INTEGER NOT NULL REFERENCES REGIONS(ID), TARGET_YEAR INTEGER NOT NULL,
                     AMOUNT NUMERIC(12,2), PRIMARY KEY (REGION_ID, TARGET_YEAR));

INSERT INTO REGIONS(ID, NAME, MANAGER) VALUES
  (1, 'North Coast', 'Ada Albers'),
  (2, 'South Coast', 'Dario Hoek'),
  (3, 'East Valley', 'Greta Oost'),
  (4, 'West Valley', 'Jonas Brink'),
  (5, 'High Moor', 'Mila Ilgen'),
  (6, 'Low Fens', NULL),
  (7, 'River Delta', 'Sven Coster'),
  (8, 'Old Town', 'Bram Jansen'),
  (9, 'New Harbour', 'Edda Quist'),
  (10, 'Lake District', 'Hugo Dekker'),
  (11, 'Pine Hills', 'Kira Kuiper'),
  (12, 'Salt Flats', NULL),
  (13, 'Iron Ridge', 'Quinn Evers'),
  (14, 'Green Dales', 'Tess Lammers'),
  (15, 'Stone Bay', 'Cleo Smit'),
  (16, 'Amber Plain', 'Finn Fokker'),
  (17, 'Misty Glen', 'Iris Mol'),
  (18, 'Sun Terraces', NULL),
  (19, 'Cold Heath', 'Olga Gerrits'),
  (20, 'Far Isles', 'Rosa Nauta');

INSERT INTO TARGETS(REGION_ID, TARGET_YEAR, AMOUNT) VALUES
  (1, 2024, 50000.00),
  (1, 2025, 57919.00),
  (2, 2024, 65838.00),
  (2, 2025, 73757.00),
  (3, 2024, 81676.00),
  (3, 2025, 89595.00),
  (4, 2024, 57514.00),
  (4, 2025, 65433.00),
  (5, 2024, 73352.00),
  (5, 2025, 81271.00),
  (6, 2024, 89190.00),
  (6, 2025, 57109.00),
  (7, 2024, 65028.00),
  (7, 2025, 72947.00),
  (8, 2024, 80866.00),
  (8, 2025, 88785.00),
  (9, 2024, 56704.00),
  (9, 2025, 64623.00),
  (10, 2024, 72542.00),
  (10, 2025, 80461.00);
