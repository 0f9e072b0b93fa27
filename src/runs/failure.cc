/*
 * Rethrows the exception in hand so that its type picks the resulting RunFailure.
 */
#include "runs/failure.h"

#include <exception>
#include <new>

#include "runs/texts.h"

namespace ovrank {

RunFailure failure_of_current_exception() {
  try {
    // With no exception being handled, this ends in std::terminate.
    throw;
  } catch (const RunFailure& failure) {
    return failure;
  } catch (const std::bad_alloc&) {
    // Must precede std::exception, its base, which would report an internal error instead.
    return RunFailure::plain(texts::no_memory);
  } catch (const std::exception& e) {
    return RunFailure::plain(texts::fill(texts::internal_error, {e.what()}));
  } catch (...) {
    return RunFailure::plain(texts::fill(texts::internal_error, {texts::unknown_exception}));
  }
}

}  // namespace ovrank
