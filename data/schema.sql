CREATE TABLE authors (pk_authors INTEGER PRIMARY KEY, author_name TEXT, notes TEXT);
CREATE TABLE subjects (pk_subjects INTEGER PRIMARY KEY, subject TEXT, notes TEXT);
CREATE TABLE cross_issue_date (volume INTEGER, year INTEGER, issue INTEGER, date VARCHAR(255), notes VARCHAR(255),
    UNIQUE (volume, issue));
CREATE TABLE vek_idx (pk_vek_idx INTEGER PRIMARY KEY, line INTEGER, volume INTEGER, issue INTEGER, page INTEGER,
    part INTEGER, cod_subject INTEGER, cod_author INTEGER, article_title TEXT, notes TEXT,
    user_notes TEXT);
CREATE INDEX vek_idx_volume_issue ON vek_idx (volume, issue);
CREATE INDEX vek_idx_line ON vek_idx (line);
CREATE VIEW v_vek_idx AS
SELECT v.pk_vek_idx AS pk_vek_idx, v.line AS line, v.volume AS volume, v.issue AS issue, v.page AS page,
       v.part AS part, v.cod_subject AS cod_subject, v.cod_author AS cod_author, a.author_name AS author_name,
       s.subject AS subject, c.year AS year, c.date AS date,
       CASE substr(c.date, 6, 2)
           WHEN '01' THEN 'January' WHEN '02' THEN 'February' WHEN '03' THEN 'March' WHEN '04' THEN 'April'
           WHEN '05' THEN 'May' WHEN '06' THEN 'June' WHEN '07' THEN 'July' WHEN '08' THEN 'August'
           WHEN '09' THEN 'September' WHEN '10' THEN 'October' WHEN '11' THEN 'November'
           WHEN '12' THEN 'December' END AS month,
       v.article_title AS article_title, v.notes AS notes, v.user_notes AS user_notes
FROM vek_idx AS v
LEFT JOIN authors AS a ON a.pk_authors = v.cod_author
LEFT JOIN subjects AS s ON s.pk_subjects = v.cod_subject
LEFT JOIN cross_issue_date AS c ON c.volume = v.volume AND c.issue = v.issue;
create table if not exists csv_index (line		integer, volume           integer, issue            integer, page		integer, part             integer, subject	        varchar(60), cod_subject      integer, author		varchar(60), cod_author       integer, article_title	varchar(100), notes            varchar(260));
CREATE TRIGGER [fki_vek_idx2authors] BEFORE INSERT ON [vek_idx] FOR EACH ROW BEGIN   SELECT RAISE(ROLLBACK, 'insert on table "vek_idx" violates some of foreign key constraints "fki_vek_idx2authors"')   WHERE NEW.cod_author IS NULL   OR    (SELECT pk_authors FROM authors WHERE pk_authors = NEW.cod_author) IS NULL   OR    NEW.cod_subject IS NULL   OR    (SELECT pk_subjects FROM subjects WHERE pk_subjects = NEW.cod_subject) IS NULL   OR    NEW.volume IS NULL   OR    (SELECT volume FROM cross_issue_date WHERE volume = NEW.volume) IS NULL   OR    NEW.issue IS NULL   OR    (SELECT issue FROM cross_issue_date WHERE issue = NEW.issue) IS NULL   OR    (SELECT volume FROM cross_issue_date WHERE issue = NEW.issue and volume = NEW.volume) IS NULL; END; 
