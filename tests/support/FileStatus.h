#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

// The status of a path, all zero when there is nothing to examine. Two questions with two names:
// a link at the path is either followed or looked at itself.

// What the path leads to, links followed (stat).
inline struct stat targetStat(const QString& path) {
    struct stat st = {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// The entry at the path itself: a link is the link, not what it leads to (lstat).
inline struct stat entryStat(const QString& path) {
    struct stat st = {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}
