// Placeholder for a library whose folder has no modules yet.
