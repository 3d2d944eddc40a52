#pragma once

#include "core/model/AbstractRunLog.h"
#include "core/util/Result.h"

namespace vorn::model {

class BatchRunLog;

// The record of one run of a run script, backed by two files beside the store: the run-log file
// "Runs/<uuid>" and its details file "Runs/<uuid>-D". The engine writes them through its
// subclass; the application reads them through its own.
class RunLog : public AbstractRunLog {
public:
    // "Runs/<uuid>" beside the store file; the folder "Runs" is made 0700 with the store file's
    // owner when missing. Refused when the record's uuid is not a canonical UUID (only those
    // ever name a file) or the record belongs to no store.
    Result<QString> logFilePath();
    // The run-log file's path with "-D" appended.
    Result<QString> detailsFilePath();
    // Deletes both files (missing ones are no failure); nothing else in "Runs" is touched.
    Status removeFiles() const;

    // The file URL of the run's archive folder, once the run has one.
    QString archiveURL() const { return value(u"archiveURL").toString(); }
    void setArchiveURL(const QString& url) { setValue(u"archiveURL", url); }
    BatchRunLog* parentBatchRun() const;

    // "RunLog(0x<address>): <start time>" for diagnostics.
    QString description() const;

private:
    QString logFilePath_;
};

// The details file beside a run-log file.
QString detailsFilePathFor(const QString& logFilePath);

} // namespace vorn::model
