#pragma once
// Everything a suite file needs: declaring tests (INTAKE_TEST and its kin, sets, the table),
// the checks, tests made at run time (fixtures, parametrised tests), threads that belong to a
// test, and the entry points.

#include "runner/bench.hpp"
#include "runner/check.hpp"
#include "runner/declare.hpp"
#include "runner/dynamic.hpp"
#include "runner/entry.hpp"
#include "runner/failure.hpp"
#include "runner/position.hpp"
#include "runner/registry.hpp"
#include "runner/sets.hpp"
#include "runner/test.hpp"
#include "runner/thread.hpp"
