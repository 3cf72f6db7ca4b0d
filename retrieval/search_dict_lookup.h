// The DataDict look-up of operator criteria over the catalogue's DataDict
// entry (entry 2), which must be open.
#pragma once

#include "retrieval/search_criteria.h"

DictLookup catalogue_dict_lookup();
