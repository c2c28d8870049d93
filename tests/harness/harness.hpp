// Everything an end-to-end test needs.
#pragma once

#include "harness/environment.hpp"
#include "harness/fake_scanner.hpp"
#include "harness/process.hpp"
#include "harness/programs.hpp"
#include "harness/scratch.hpp"
#include "harness/terminal.hpp"
