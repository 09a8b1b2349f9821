"""What the end-to-end tests share. Run them through scripts/e2e or scripts/test, which start Wine."""
