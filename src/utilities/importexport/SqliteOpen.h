#pragma once
// SQLite opens its files by name, and an open of a named pipe waits for the
// pipe's other end. From the first call on, every file SQLite opens in this
// program is opened without waiting and refused unless it is a regular file
// (or a folder, which SQLite opens to sync it, or the random device it
// reads): a pipe put in a database's place between a look at it and SQLite's
// open fails the open at once.
void GuardSqliteOpens();
