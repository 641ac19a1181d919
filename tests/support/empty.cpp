// Keeps the support library non-empty until fixtures exist.
