// The tests' common headers: the program's, and Google Test's (see cmake/pch.cmake).
#pragma once

#include "program.h"

#include <gtest/gtest.h>
