#pragma once

// A header of a probe "editor" module that reaches up into library/.
#include "book/CBook.h"
#include "library/CLocalBookStore.h"
