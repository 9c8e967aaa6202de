#pragma once
// New, open, save, export and close: the file jobs from the request to the reply, and the question
// about unsaved edits with the step that waits on its answer.

#include "tarvel/player/player.hpp"

namespace tarvel::shell {

// A new default performance, once unsaved edits are saved or discarded.
void new_performance(Player& player);
// The open dialog's job, once unsaved edits are saved or discarded.
void open_performance(Player& player);
// Saves the document with the hosted insert's state.
void save_performance(Player& player);
// Collects a finished file job and acts on its reply.
void poll_file_job(Player& player);

}  // namespace tarvel::shell
