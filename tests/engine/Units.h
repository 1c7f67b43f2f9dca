#pragma once
// The unit codes by name, for the tests' tables of size texts.

#include "engine/Reserve.h"

using engine::Byte;
using engine::Gb;
using engine::Kb;
using engine::Mb;
using engine::NoUnit;
