-- Client.mdb: the door-lock record store.
-- Date-times are text "YYYY-MM-DD HH:MM:SS" in local time, to the second, so that SQLite's
-- date functions read them; a NULL or empty value means no time. Yes/no values are 0 or 1.

-- The last check-in time of each room. RoomNo is not unique: when a room has two rows, a read
-- takes the first and an update changes both.
CREATE TABLE T_Room (
    Id INTEGER PRIMARY KEY,
    RoomNo TEXT,
    LastCheckInTime TEXT
);
CREATE INDEX IX_Room_RoomNo ON T_Room (RoomNo);

-- One row per room card written.
CREATE TABLE T_IssueCardRecord (
    Id INTEGER PRIMARY KEY,
    RegisterId TEXT,
    CardNo TEXT,
    RoomNo TEXT,
    CardType INTEGER,
    LastCheckInTime TEXT,
    CheckInTime TEXT,
    CheckOutTime TEXT,
    IsCopy INTEGER,
    GuestName TEXT,
    OpratingTime TEXT
);
CREATE INDEX IX_IssueCardRecord_RoomNo ON T_IssueCardRecord (RoomNo);
