// The fakes of both doors over one fault plan, as the tests use them: a
// FakeHost is a fault plan, a file system in memory and a session with its
// console in memory, and is handed to the program as its two doors.
#pragma once

#include "host/host.h"
#include "support/fake_files.h"
#include "support/fake_session.h"
#include "support/fault_plan.h"

namespace ovrank::testing {

class FakeHost : public FaultPlan, public FakeFileSystem, public FakeSession {
 public:
  FakeHost()
      : FakeFileSystem(static_cast<FaultPlan&>(*this)),
        FakeSession(static_cast<FaultPlan&>(*this), static_cast<FakeFileSystem&>(*this)) {}
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  FaultPlan& plan() { return *this; }
  FakeFileSystem& files() { return *this; }
  operator Host() { return Host{*this, *this}; }
};

}  // namespace ovrank::testing
