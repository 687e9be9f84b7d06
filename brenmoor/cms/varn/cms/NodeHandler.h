#pragma once
// A node's Handler as a complete type: for the sources that make, keep or
// pass one (a callable that does not copy as plain bytes: one that holds a
// string, a shared pointer or a std::function).
#include "varn/cms/Node.h"

#include <boost/function/function1.hpp>
