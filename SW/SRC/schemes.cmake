# Scheme source files in the order of the registry table: registration at start-up, and
# so the registry listing, follow this order.
set(ALG_SCHEME_SOURCES
)
