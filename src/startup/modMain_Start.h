#pragma once

#include "datastore/modFileOperations.h"
#include "platform/BesideTask.h"
#include "platform/RunThreads.h"

// The start sequence after the issuer step, shared by modMain's entry points.
namespace modMain {

/// The forms folder's names, read beside the start's steps: another member of
/// a shared data folder's group may have filled the folder with any number of
/// entries, whose names the forms list must all be looked at for. Begun as
/// soon as the data folder is settled; its end is waited for when it goes.
class FormsFolderListing {
public:
    FormsFolderListing() = default;
    FormsFolderListing(const FormsFolderListing&) = delete;
    FormsFolderListing& operator=(const FormsFolderListing&) = delete;

    /// Begins reading the names of `folder` (once).
    void begin(const QString& folder);
    /// The names, once read; what the reading threw is thrown here.
    const modFileOperations::FormFileNames& names();
    /// The names for whoever comes after the start; none when the reading
    /// failed (what it threw goes to the log).
    modFileOperations::FormFileNames take();

private:
    // Declared before the task, so the task's end (which waits) comes first.
    modFileOperations::FormFileNames m_names;
    platform::RunThreads m_run;
    platform::BesideTask m_task {m_run};
};

/// The steps from the picture resources to the start file, with the forms
/// folder's names from `listing`. Returns those names as the start read them
/// (none when another start's steps ran).
modFileOperations::FormFileNames RunStartSteps(FormsFolderListing& listing);
/// Posts the main window's first activation, handing it the names the start
/// read; it runs once the caller is back in the event loop.
void QueueFirstActivation(modFileOperations::FormFileNames listedAtStart);

} // namespace modMain
