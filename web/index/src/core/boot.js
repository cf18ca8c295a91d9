// Start-up of the client core.
