// Shared by the page build and the host's page packer: the token that every style
// element carries and the host replaces with a fresh nonce per response.
export const STYLE_NONCE_PLACEHOLDER = 'QUELLMAR_STYLE_NONCE';
