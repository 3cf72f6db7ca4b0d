// The DataDict look-up of operator criteria through the open catalogue.
#include "search/dict_lookup.h"

#include "archive/dictionary.h"
#include "store/btree.h"
#include "store/catalogue.h"

#include <cstring>

namespace {}

DictLookup catalogue_dict_lookup() {
    return [](const uint8_t key[4], uint8_t record[DATADICT_BYTES]) {
        uint8_t k[MAX_KEY_LEN] = {};
        std::memcpy(k, key, 4);
        int32_t data = 0;
        if (!find_key(entry_index_file(DATADICT_ENTRY), data, k)) return false;
        get_rec(entry_data_file(DATADICT_ENTRY), data, record);
        return true;
    };
}
