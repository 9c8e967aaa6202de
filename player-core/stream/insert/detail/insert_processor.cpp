/*
 * Maps insert error codes to views of string literals, which stay valid for the whole program.
 */
#include "player-core/stream/insert/insert_processor.hpp"

namespace tarvel::player {

std::string_view insert_block_error_text(InsertBlockError error) {
    switch (error) {
        case InsertBlockError::unexpected_block_length:
            return "Unexpected insert block length";
        case InsertBlockError::processing_failed:
            return "Plug-in processing failed";
    }
    // Reached only by a value that matches no enumerator.
    return "Plug-in processing failed";
}

}  // namespace tarvel::player
