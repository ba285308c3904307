#pragma once

/// The thread that makes the windows: the application object's. State that
/// the program reads and writes without a lock (the stores' tables, the
/// records in flight, the viewer's session) is this thread's alone, and the
/// functions that touch it say so by checking.
namespace platform::WindowThread {

/// True on the application object's thread, and while there is no
/// application object (nothing to tell the threads apart by).
bool current();

/// For what only the window's thread may use: a call from another thread is
/// a fault of the program, named by `where` (`Q_FUNC_INFO`). A debug build
/// stops there; otherwise the fault goes to the log as critical in the
/// category "ferrovant.thread", which the tests' main turns into a failed
/// test, and the call goes on as before. Costs a comparison of two pointers.
void expect(const char* where);

} // namespace platform::WindowThread
