// Placeholder so the library exists before its first component lands; removed with it.
