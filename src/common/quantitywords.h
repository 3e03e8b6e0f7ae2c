#pragma once
// How long and how much, in words: the durations and sizes both programs put into their status
// lines, log lines and errors, each said one way wherever it appears.
#include <QString>

// Whole seconds as counted, never in minutes: "12 s", "180 s".
QString SecondsWords(qint64 seconds);

// A limit of time: "60 s" up to two minutes, "10 min" for whole minutes above.
QString DurationWords(qint64 seconds);

// A limit of time with its units written out: "45 seconds", "1 second", "1 minute", "10 minutes"
// (whole minutes in minutes).
QString LongDurationWords(qint64 seconds);

// A size: "64 MiB" for whole mebibytes, else "1,000 bytes" (digits grouped as the number format
// says).
QString SizeWords(qint64 bytes);

// What has come in how long: "1,234 bytes, 5 s" (both grouped as the number format says).
QString ArrivedWords(qint64 bytes, qint64 seconds);
